// The fuzzer of kvhost's own input: the bytes are a scenario file. Each is
// read as kvhost play reads it, played when it can be, and written through
// every output (the trace, JSON, JUnit, HTML), whether it played or not. The
// same bytes are read as diff reads explore's JSON, through JsonView, which
// must take and refuse what the parser does, in its words, and read each
// value as the document does.
// The module is linked into the fuzzer, as in the fuzzer of the actions.
// A rule is broken by anything but a clean refusal (InputError), and by an
// output that is not UTF-8 or shows a control or format character raw.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExploreReader.h"
#include "HtmlReport.h"
#include "JsonText.h"
#include "JsonView.h"
#include "Junit.h"
#include "Names.h"
#include "Play.h"
#include "RunJson.h"
#include "RunTrace.h"
#include "Scenario.h"
#include "Session.h"

namespace kvhost {
namespace {

[[noreturn]] void Broken(const char* what, const std::string& text) {
  std::fprintf(stderr, "kvhost fuzz: %s:\n%s\n", what, text.substr(0, 2000).c_str());
  std::abort();
}

// Strict UTF-8, without the characters that a reader does not see as
// themselves: C0 controls (but the line feed), DEL, C1, and the format
// characters that reorder or hide text.
void CheckShown(const char* what, const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) Broken(what, "ill-formed UTF-8 at byte " + std::to_string(i));
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) Broken(what, "ill-formed UTF-8 at byte " + std::to_string(i));
      code = code << 6 | (next & 0x3Fu);
    }
    const bool control = (code < 0x20 && code != '\n') || (code >= 0x7F && code <= 0x9F);
    const bool format = code == 0x061C || (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E) ||
                        (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
    if (control || format) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
      Broken(what, "a raw " + std::string(name) + " at byte " + std::to_string(i));
    }
    i += length;
  }
}

// A scenario read whole names only properties that kvhost knows or that
// the file names on purpose, and only the module's actions.
void CheckNames(const Scenario& scenario) {
  const auto check = [&](const PropertyList& properties, const char* where) {
    for (const auto& [name, value] : properties) {
      const std::string text = Utf8(name);
      const std::vector<std::string>& known = KnownProperties();
      if (std::find(known.begin(), known.end(), text) == known.end() && scenario.extraProperties.count(text) == 0) {
        Broken("a property kvhost does not know was taken", std::string(where) + ": " + text);
      }
    }
  };
  check(scenario.properties, "properties");
  for (const Step& step : scenario.steps) {
    check(step.set, "set");  // a click's checkbox included
    check(step.expect.properties, "expect");
    if (step.action != nullptr && sim::FindAction(step.action->name) != step.action) {
      Broken("an action not of the module's list was taken", step.action->name);
    }
  }
}

// A refusal is a line for each mistake, each at its place in the file, and
// no more lines than the cap and the line that says reading stopped.
void CheckRefusal(const std::string& error) {
  const std::vector<std::string> lines = Split(error, '\n');
  if (lines.size() > kMaxProblems + 1) Broken("more problems than the cap", error);
  for (const std::string& line : lines) {
    if (line.compare(0, 10, "fuzz.json:") != 0) Broken("a problem without its place", error);
  }
}

void WriteEverything(const ScenarioResult& result) {
  const std::vector<ScenarioResult> results{result};
  if (result.scenario != nullptr) {
    std::string trace = FormatHeading(result, Paint{});
    for (std::size_t i = 0; i < result.steps.size(); ++i) trace += FormatStep(result, i, Paint{});
    CheckShown("the trace", trace + FormatEnd(result, Paint{}));
    if (!result.passed()) CheckShown("the unmet line", UnmetLine(result));
  }
  const std::string json = Printed(ResultsJson(results));
  CheckShown("the JSON", json);
  ParseJson("the JSON", json);  // throws, and so breaks a rule, if kvhost wrote JSON it cannot read
  CheckShown("the JUnit report", JunitReport(results));
  CheckShown("the HTML report", HtmlReport(results));
}

// The document and the view hold the same value.
bool Same(const Json& document, const JsonValue& value) {
  switch (document.type()) {
    case Json::value_t::null:
      return value.IsNull();
    case Json::value_t::boolean:
      return value.IsBoolean() && value.AsBoolean() == document.get<bool>();
    case Json::value_t::number_unsigned:
      return value.IsUnsigned() && value.AsUnsigned() == document.get<std::uint64_t>();
    case Json::value_t::number_integer:
      return value.IsInteger() && !value.IsUnsigned() && value.AsSigned() == document.get<std::int64_t>();
    case Json::value_t::number_float:
      return value.IsNumber() && !value.IsInteger() && value.AsDouble() == document.get<double>();
    case Json::value_t::string:
      return value.IsString() && value.Text() == document.get<std::string>() &&
             value.Utf16Text() == Utf16(document.get<std::string>());
    case Json::value_t::array: {
      if (!value.IsArray() || value.size() != document.size()) return false;
      std::size_t i = 0;
      for (const JsonValue element : value) {
        if (!Same(document[i++], element)) return false;
      }
      return true;
    }
    case Json::value_t::object:
      if (!value.IsObject() || value.size() != document.size()) return false;
      for (const auto& [key, member] : document.items()) {
        const std::optional<JsonValue> found = value.Find(key);
        if (!found || !Same(member, *found)) return false;
      }
      return true;
    default:
      return false;
  }
}

// The bytes as diff reads a side that is explore's JSON.
void ReadAsExploreJson(const std::string& text) {
  std::string parsed;
  std::optional<Json> document;
  try {
    document = ParseJson("fuzz.json", text);
    if (const JsonPlaces places(text, /*keep=*/false); places.duplicate()) parsed = places.DuplicateText("fuzz.json");
  } catch (const InputError& error) {
    parsed = error.what();
  }
  try {
    const JsonView view("fuzz.json", text);
    if (!parsed.empty()) Broken("JsonView took what the parser refuses", parsed);
    if (!Same(*document, view.root())) Broken("JsonView read a value otherwise than the parser", text);
    if (view.root().Document().dump() != document->dump()) Broken("JsonView's document is not the parser's", text);
  } catch (const InputError& error) {
    if (parsed != error.what()) Broken("JsonView refused otherwise than the parser", parsed + "\n" + error.what());
  } catch (const std::logic_error& error) {
    Broken("JsonView refused what the parser takes", error.what());
  }
  try {
    ReadExplorations(text, "fuzz.json");
  } catch (const InputError& error) {
    CheckRefusal(error.what());
  }
}

Session& OneSession() {
  static Session* session = [] {
    auto* opened = new Session;
    try {
      opened->OpenProgram();
    } catch (const InputError& error) {
      Broken("no module", error.what());
    }
    return opened;
  }();
  return *session;
}

}  // namespace
}  // namespace kvhost

using namespace kvhost;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadAsExploreJson(text);
  Scenario scenario;
  try {
    scenario = ParseScenario("fuzz.json", text);
  } catch (const InputError& error) {
    CheckRefusal(error.what());
    WriteEverything(Errored("fuzz.json", error.what()));
    return 0;
  }
  CheckNames(scenario);
  Session& session = OneSession();
  session.properties().clear();
  WriteEverything(Play(session, scenario, /*check=*/true, [](const ScenarioResult&, std::size_t) {}));
  return 0;
}

// The fuzzer of kvhost's own input: the bytes are a scenario file. Each is
// read as kvhost play reads it, played when it can be, and written through
// every output (the trace, JSON, JUnit, HTML), whether it played or not.
// The module is linked into the fuzzer, as in the fuzzer of the actions.
// A rule is broken by anything but a clean refusal (InputError), and by an
// output that is not UTF-8 or shows a control or format character raw.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HtmlReport.h"
#include "JsonText.h"
#include "Junit.h"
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
  Scenario scenario;
  try {
    scenario = ParseScenario("fuzz.json", text);
  } catch (const InputError& error) {
    WriteEverything(Errored("fuzz.json", error.what()));
    return 0;
  }
  Session& session = OneSession();
  session.properties().clear();
  WriteEverything(Play(session, scenario, /*check=*/true, [](const ScenarioResult&, std::size_t) {}));
  return 0;
}

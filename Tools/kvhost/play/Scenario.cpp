#include "Scenario.h"

#include <array>
#include <cstdint>
#include <initializer_list>

#include "Files.h"
#include "JsonView.h"
#include "Text.h"

namespace kvhost {

namespace {

// What a problem's line and column point at: the value found wrong, or the
// key of a member when the key itself is the fault (unknown, given twice, or
// not allowed there).
enum class Point { kValue, kKey };

// A problem at a place of the file; LoadScenario adds the file, line and column.
struct Problem {
  std::string path;  // the place the message names
  std::string at;    // the place whose line and column are given
  Point point;
  std::size_t step;  // the step being read, counted from 1; 0 outside the steps
  std::string message;
  bool last = false;  // nothing more is read: a cap is passed, or too many problems were found
};

// Reads one scenario document and finds every problem it can: a part found
// wrong (a step, the computer, an expectation) is given up, the parts beside
// it are still read, and a name not known is reported where it stands while
// its part goes on. Each check fails at its own place, once: a caller never
// adds its place to a problem found below it.
class Reader {
 public:
  // Each entry of the document's "steps" is let go once it is read into its steps.
  Reader(Scenario* scenario, Json* document) : scenario_(*scenario), document_(*document) {}

  // The problems found, in the order of the file; none when it can be played.
  // With `text` the document's "steps" hold null, and each entry is read as a
  // second pass of the parser over the text hands it over.
  std::vector<Problem> Read(const std::string* text) {
    try {
      ReadHead();
      if (text == nullptr) {
        for (std::size_t i = 0; i < document_["steps"].size(); ++i) {
          ReadEntry(i, document_["steps"][i]);
          // A long scenario's peak would otherwise hold its steps twice: as read and as built.
          document_["steps"][i] = nullptr;
        }
      } else {
        ParseJson(scenario_.file, *text,
                  ListTaker{"steps", [&](std::size_t i, const Json& entry) { ReadEntry(i, entry); }});
      }
    } catch (const Problem& problem) {
      problems_.push_back(problem);
    }
    return std::move(problems_);
  }

 private:
  // All but the entries of "steps".
  void ReadHead() {
    const Json& json = document_;
    // "$schema" names the file's JSON Schema, for an editor; kvhost reads the file itself.
    ExpectObject(json, "", {"$schema", "name", "description", "computer", "properties", "extraProperties", "steps"});
    if (json.contains("$schema")) Part([&] { String(json["$schema"], "$schema"); });
    if (json.contains("extraProperties")) {
      Part([&] {
        for (const std::u16string& name : Strings(json["extraProperties"], "extraProperties")) {
          scenario_.extraProperties.insert(Utf8(name));
        }
      });
    }
    scenario_.name = scenario_.file;
    if (json.contains("name")) Part([&] { scenario_.name = String(json["name"], "name"); });
    if (json.contains("description")) Part([&] { scenario_.description = String(json["description"], "description"); });
    if (json.contains("computer")) {
      Part([&] { ParseComputer(json["computer"], "computer").ApplyTo(&scenario_.computer); });
    }
    if (json.contains("properties")) {
      Part([&] { scenario_.properties = ParseProperties(json["properties"], "properties", Names::kChecked); });
    }
    if (!json.contains("steps") || !json["steps"].is_array() || json["steps"].empty()) {
      Fail("steps", "the scenario needs a list of steps");
    }
    scenario_.steps.reserve(json["steps"].size());  // at least one step per entry
  }

  void ReadEntry(std::size_t i, const Json& step) {
    const std::string path = Element("steps", i);
    entry_ = i;
    page_.reset();
    if (step.is_object() && step.contains("page")) {
      Part([&] { ParsePage(step, path); });
    } else {
      Part([&] { Add(step, path, ""); });
    }
  }

  // Reads one part of the file; a problem in it ends the part, not the file.
  // False when the part has a problem.
  template <typename Read>
  bool Part(Read read) const {
    try {
      read();
      return true;
    } catch (const Problem& problem) {
      if (problem.last) throw;
      Note(problem);
      return false;
    }
  }

  // A problem that the reading goes on after.
  void Note(Problem problem) const {
    if (problems_.size() == kMaxProblems) {
      problem.message = "more than " + std::to_string(kMaxProblems) + " problems: kvhost stops reading here";
      problem.last = true;
      throw problem;
    }
    problems_.push_back(std::move(problem));
  }

  [[noreturn]] void Fail(const std::string& path, const std::string& message, const std::string& at,
                         Point point = Point::kValue, bool last = false) const {
    throw Problem{path, at, point, step_, message, last};
  }
  [[noreturn]] void Fail(const std::string& path, const std::string& message) const { Fail(path, message, path); }
  [[noreturn]] void FailAtKey(const std::string& path, const std::string& message) const {
    Fail(path, message, path, Point::kKey);
  }

  // A property's name, checked against those kvhost knows and the file's
  // "extraProperties": a name not known is reported at its key.
  void CheckName(const std::string& name, const std::string& at) const {
    try {
      CheckPropertyName(name, scenario_.extraProperties, "the scenario's \"extraProperties\"");
    } catch (const InputError& error) {
      Note(Problem{at, at, Point::kKey, step_, error.what(), false});
    }
  }

  // A name from the tables, with the table's own message at this place.
  template <typename Lookup>
  decltype(auto) Named(const std::string& path, Lookup lookup, Point point = Point::kValue) const {
    try {
      // The return type follows the lookup's, so a lookup that returns a reference to a table row
      // passes that reference on and Add can keep its address.
      return lookup();
    } catch (const InputError& error) {
      Fail(path, error.what(), path, point);
    }
  }

  // An unknown key is reported, and the object still read.
  void ExpectObject(const Json& value, const std::string& where, std::initializer_list<const char*> keys) const {
    if (!value.is_object()) Fail(where, "must be an object");
    for (const auto& item : value.items()) {
      bool known = false;
      std::string list;
      std::vector<std::string> names;
      for (const char* key : keys) {
        known = known || item.key() == key;
        list += (list.empty() ? "" : ", ") + std::string(key);
        names.emplace_back(key);
      }
      if (!known) {
        Note(Problem{where, Member(where, item.key()), Point::kKey, step_,
                     "unknown key \"" + item.key() + "\"" + DidYouMean(item.key(), names, " (known: " + list + ")"),
                     false});
      }
    }
  }

  const std::string& String(const Json& value, const std::string& where) const {
    if (!value.is_string()) Fail(where, "must be a string");
    return value.get_ref<const std::string&>();
  }

  std::u16string Wide(const Json& value, const std::string& where) const { return Utf16(String(value, where)); }

  const Json& Array(const Json& value, const std::string& where) const {
    if (!value.is_array()) Fail(where, "must be a list");
    return value;
  }

  // Whether the names of an object of properties are checked against those kvhost knows.
  enum class Names { kChecked, kUnchecked };

  // An object of property names and values; null stands for "not set".
  PropertyList ParseProperties(const Json& value, const std::string& where, Names names) const {
    if (!value.is_object()) Fail(where, "must be an object of property names and values");
    if (value.size() > kMaxProperties) {
      Fail(where, "holds " + std::to_string(value.size()) + " properties, more than the " +
                      std::to_string(kMaxProperties) + " kvhost plays");
    }
    PropertyList properties;
    for (const auto& item : value.items()) {
      if (names == Names::kChecked) CheckName(item.key(), Member(where, item.key()));
      if (item.value().is_null()) {
        properties.emplace_back(Utf16(item.key()), std::nullopt);
      } else {
        properties.emplace_back(Utf16(item.key()), Wide(item.value(), Member(where, item.key())));
      }
    }
    return properties;
  }

  std::vector<std::u16string> Strings(const Json& value, const std::string& where) const {
    std::vector<std::u16string> strings;
    // The type test sits in the loop's condition, so it runs before the first element is read and
    // also when there is none.
    for (std::size_t i = 0; i < Array(value, where).size(); ++i) strings.push_back(Wide(value[i], Element(where, i)));
    return strings;
  }

  // Sets just the parts the file names, so that applying the change can leave the others as they
  // were.
  ComputerChange ParseComputer(const Json& value, const std::string& where) const {
    ExpectObject(value, where, {"products", "windows", "language"});
    ComputerChange change;
    if (value.contains("products")) {
      const std::string at = Member(where, "products");
      if (!value["products"].is_object()) Fail(at, "must be an object of products and their states");
      // The key under which each product was first given, by product index; empty while it has not
      // been named.
      std::array<std::string, kProductCount> namedAs;
      for (const auto& item : value["products"].items()) {
        const std::string place = Member(at, item.key());
        const std::string& stateName = String(item.value(), place);
        const std::optional<ProductState> state = ParseProductState(stateName);
        if (!state) Fail(place, "unknown state \"" + stateName + "\" (installed, absent or access-denied)");
        const std::size_t product = Named(
            place, [&] { return ProductNamed(item.key()); }, Point::kKey);
        // Two different keys can lead to the same product, which the search for repeated keys does
        // not notice. Without this test the later state would silently replace the earlier one.
        if (!namedAs[product].empty()) {
          FailAtKey(place, "names the product " + std::string(Products().begin()[product].id) +
                               " a second time (first as \"" + namedAs[product] + "\")");
        }
        namedAs[product] = item.key();
        change.products[product] = *state;
      }
    }
    if (value.contains("windows")) {
      const std::string at = Member(where, "windows");
      const std::string& name = String(value["windows"], at);
      change.windows = Named(at, [&] { return WindowsNamed(name); });
    }
    if (value.contains("language")) {
      const std::string at = Member(where, "language");
      const std::string& name = String(value["language"], at);
      change.language = Named(at, [&] { return LanguageNamed(name); });
    }
    return change;
  }

  HostBehaviour ParseHost(const Json& value, const std::string& where) const {
    ExpectObject(value, where, {"null", "refuse"});
    HostBehaviour host;
    if (value.contains("null")) {
      if (!value["null"].is_boolean()) Fail(Member(where, "null"), "must be true or false");
      host.nullHost = value["null"].get<bool>();
    }
    if (value.contains("refuse")) {
      const std::string at = Member(where, "refuse");
      // The whole list is checked to be strings before a name is looked at. Naming an interface
      // twice just sets its flag again.
      const std::vector<std::u16string> names = Strings(value["refuse"], at);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == u"HostApi") {
          host.refuseHostApi = true;
        } else if (names[i] == u"HostApiBasic") {
          host.refuseHostApiBasic = true;
        } else {
          Fail(Element(at, i), "unknown interface \"" + Utf8(names[i]) + "\" (HostApi or HostApiBasic)");
        }
      }
    }
    return host;
  }

  // A text alone, or the parts to compare: any of caption, text and style.
  MessageParts ParseMessage(const Json& value, const std::string& where) const {
    if (value.is_string()) return {std::nullopt, Wide(value, where), std::nullopt};
    ExpectObject(value, where, {"caption", "text", "style"});
    MessageParts message;
    if (value.contains("text")) message.text = Wide(value["text"], Member(where, "text"));
    if (value.contains("caption")) message.caption = Wide(value["caption"], Member(where, "caption"));
    if (value.contains("style")) {
      // Compared as the host receives it, a LONG: a larger number would be cut to 32 bits and match another style.
      const Json& style = value["style"];
      // Unsigned numbers are tested as such first. Read as a signed 64-bit number,
      // 18446744073709551615 would turn into -1 and pass. 2147483648 fails here by one, and a
      // fraction such as 1.5 fails because it is neither kind of integer.
      const bool fits = style.is_number_unsigned()
                            ? style.get<std::uint64_t>() <= 0x7FFFFFFFu
                            : style.is_number_integer() && style.get<std::int64_t>() >= -0x7FFFFFFFLL - 1 &&
                                  style.get<std::int64_t>() <= 0x7FFFFFFF;
      if (!fits) Fail(Member(where, "style"), "must be a whole number from -2147483648 to 2147483647");
      // The range test has passed, so neither the read nor the cast loses anything.
      message.style = static_cast<LONG>(style.get<std::int64_t>());
    }
    return message;
  }

  // `action` is null for a step that runs none; `unread` when the step's
  // action could not be read, and so what it allows is not known.
  Expectations ParseExpectations(const Json& value, const std::string& where, const sim::ActionRow* action,
                                 bool unread = false) const {
    ExpectObject(value, where, {"result", "verdict", "log", "messages", "dialogs", "properties"});
    Expectations expect;
    for (const char* key : {"result", "verdict", "log", "messages", "dialogs"}) {
      if (value.contains(key) && action == nullptr && !unread) FailAtKey(Member(where, key), "the step runs no action");
    }
    if (value.contains("result")) {
      const std::string at = Member(where, "result");
      const std::string& text = String(value["result"], at);
      const std::optional<HRESULT> result = ParseResult(text);
      if (!result)
        Fail(at, "unknown result \"" + text + "\" (S_OK, E_OUTOFMEMORY, E_POINTER, E_INVALIDARG or a number)");
      expect.result = result;
    }
    if (value.contains("verdict")) {
      const std::string at = Member(where, "verdict");
      if (action != nullptr && action->shape != sim::ActionShape::kHostAndVerdict) {
        FailAtKey(at, std::string(action->name) + " gives no verdict");
      }
      if (!value["verdict"].is_boolean()) Fail(at, "must be true or false");
      expect.verdict = value["verdict"].get<bool>();
    }
    if (value.contains("log")) expect.log = Strings(value["log"], Member(where, "log"));
    if (value.contains("dialogs")) expect.dialogs = Strings(value["dialogs"], Member(where, "dialogs"));
    if (value.contains("messages")) {
      const std::string at = Member(where, "messages");
      expect.messages.emplace();
      for (std::size_t i = 0; i < Array(value["messages"], at).size(); ++i) {
        expect.messages->push_back(ParseMessage(value["messages"][i], Element(at, i)));
      }
    }
    if (value.contains("properties"))
      expect.properties = ParseProperties(value["properties"], Member(where, "properties"), Names::kChecked);
    return expect;
  }

  static std::string Assignments(const PropertyList& properties) {
    std::string text;
    for (const auto& [name, value] : properties) {
      text += (text.empty() ? "" : ", ") + Utf8(name) + " = " + LabelValue(value);
    }
    return text;
  }

  // A step of its own, numbered next: an action's name, or an object.
  void Add(const Json& value, const std::string& where, const std::string& prefix) {
    step_ = ++numbered_;
    if (numbered_ > kMaxSteps) {
      Fail(where, "the scenario has more than the " + std::to_string(kMaxSteps) + " steps kvhost plays", where,
           Point::kValue, /*last=*/true);
    }
    Step step;
    step.path = where;
    step.entry = entry_;
    step.page = page_;
    if (value.is_string()) {
      const std::string& name = String(value, where);
      step.action = &Named(where, [&]() -> const sim::ActionRow& { return ActionNamed(name); });
      step.label = prefix + step.action->name;
      scenario_.steps.push_back(std::move(step));
      return;
    }
    ExpectObject(value, where, {"name", "computer", "set", "click", "action", "host", "expect"});
    if (value.contains("click") && value.contains("action")) {
      Fail(where, "a click brings its own action: give \"click\" or \"action\"");
    }
    // A part that cannot be read (a click, an action) leaves the rest of the
    // step to read for its own problems, but what the step does is not known.
    bool unread = false;
    if (value.contains("computer")) {
      unread |= !Part([&] {
        step.computer =
            std::make_shared<const ComputerChange>(ParseComputer(value["computer"], Member(where, "computer")));
      });
    }
    if (value.contains("set")) {
      unread |= !Part([&] { step.set = ParseProperties(value["set"], Member(where, "set"), Names::kChecked); });
    }
    std::string label;
    if (value.contains("click")) {
      unread |= !Part([&] {
        const std::string at = Member(where, "click");
        const PropertyList click = ParseProperties(value["click"], at, Names::kUnchecked);
        if (click.size() != 1 || !click[0].second) {
          Fail(at, "must name one checkbox and its new value, such as {\"TAVROWS\": \"true\"}");
        }
        step.action = sim::FindClickHandler(click[0].first);
        if (step.action == nullptr) {
          const std::string checkbox = Utf8(click[0].first);
          Fail(at, "no click handler serves \"" + checkbox + "\"" + DidYouMean(checkbox, Checkboxes()));
        }
        step.set.push_back(click[0]);
        label = "click " + Assignments(click) + " (" + step.action->name + ")";
      });
    } else if (value.contains("action")) {
      unread |= !Part([&] {
        const std::string at = Member(where, "action");
        const std::string& name = String(value["action"], at);
        step.action = &Named(at, [&]() -> const sim::ActionRow& { return ActionNamed(name); });
        label = step.set.empty() ? step.action->name : "set " + Assignments(step.set) + ", then " + step.action->name;
      });
    } else if (!step.set.empty()) {
      label = "set " + Assignments(step.set);
    } else if (step.computer) {
      label = "change the computer";
    } else {
      label = "check";
    }
    if (value.contains("host")) {
      Part([&] {
        if (step.action == nullptr && !unread) FailAtKey(Member(where, "host"), "the step runs no action");
        step.host = ParseHost(value["host"], Member(where, "host"));
      });
    }
    if (value.contains("expect")) {
      step.expects = true;
      Part([&] { step.expect = ParseExpectations(value["expect"], Member(where, "expect"), step.action, unread); });
    }
    if (!value.contains("expect") && step.action == nullptr && !unread && step.set.empty() && !step.computer) {
      Fail(where, "the step does nothing: give an action, a click, properties to set, a computer or expectations");
    }
    step.label = prefix + (value.contains("name") ? String(value["name"], Member(where, "name")) : label);
    scenario_.steps.push_back(std::move(step));
  }

  // A page is its set-up, the user's clicks and its validation, in that order;
  // what it expects is checked once the validation has run.
  void ParsePage(const Json& value, const std::string& where) {
    const std::size_t before = numbered_;
    step_ = before + 1;
    ExpectObject(value, where, {"page", "name", "setup", "clicks", "validate", "expect"});
    const std::string page = String(value["page"], Member(where, "page"));
    page_ = std::make_shared<const std::string>(page);
    if (value.contains("setup")) {
      Part([&] { Add(value["setup"], Member(where, "setup"), page + ", set-up: "); });
    }
    for (const char* part : {"clicks", "validate"}) {
      if (!value.contains(part)) continue;
      const std::string at = Member(where, part);
      const std::string prefix = page + (part == std::string("clicks") ? ", " : ", validation: ");
      for (std::size_t i = 0; i < Array(value[part], at).size(); ++i) {
        Part([&] { Add(value[part][i], Element(at, i), prefix); });
      }
    }
    step_ = numbered_ + 1;
    if (value.contains("name") && !value.contains("expect")) {
      FailAtKey(Member(where, "name"), "names the page's check after its validation, but the page has no \"expect\"");
    }
    if (value.contains("expect")) {
      step_ = ++numbered_;
      Step check;
      check.path = where;
      check.entry = entry_;
      check.page = page_;
      check.pageCheck = true;
      check.label =
          page + ", " +
          (value.contains("name") ? String(value["name"], Member(where, "name")) : std::string("after validation"));
      check.expects = true;
      check.expect = ParseExpectations(value["expect"], Member(where, "expect"), nullptr);
      scenario_.steps.push_back(std::move(check));
    }
    if (numbered_ == before) {
      Fail(where, "the page has no step: give a set-up, clicks, validation or expectations");
    }
  }

  Scenario& scenario_;
  Json& document_;
  mutable std::vector<Problem> problems_;
  std::size_t numbered_ = 0;  // the steps read so far, those found wrong included
  std::size_t step_ = 0;
  std::size_t entry_ = 0;                    // the entry of "steps" being read
  std::shared_ptr<const std::string> page_;  // its page's name, when it is a page
};

// The byte at which a line and column of the text stand, counted as
// PositionOf counts them: columns in characters.
std::size_t ByteOf(const std::string& text, const TextPosition& position) {
  std::size_t at = 0;
  for (std::size_t line = 1; line < position.line && at < text.size(); ++at) {
    if (text[at] == '\n') ++line;
  }
  for (std::size_t column = 1; column < position.column && at < text.size(); ++column) {
    // One character per column: after its first byte, the UTF-8 continuation bytes, whose top two
    // bits are 10, are skipped too.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

// The four characters that JSON allows as white space.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the value of a place begins: JsonPlaces gives a member at its key, so
// past the key and its colon. An element and the root begin at their value.
// The text was accepted by the parser: a string followed by a colon is a key.
TextPosition ValuePosition(const std::string& text, const TextPosition& place) {
  // For the member "a" : 5 with its key at byte 0, the closing quote is byte 2, the colon byte 4
  // and the value byte 6, whose position is returned.
  std::size_t at = ByteOf(text, place);
  if (at >= text.size() || text[at] != '"') return place;
  // A backslash takes the next character with it, so an escaped quote does not end the key.
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] == '\\') ++at;
  }
  for (++at; at < text.size() && IsSpace(text[at]);) ++at;
  // No colon follows, so the string is itself the value, as in a list of strings.
  if (at >= text.size() || text[at] != ':') return place;
  for (++at; at < text.size() && IsSpace(text[at]);) ++at;
  return PositionOf(text, at);
}

}  // namespace

Scenario LoadScenario(const std::string& path) { return ParseScenario(path, ReadWholeFile(path)); }

Scenario ParseScenario(const std::string& path, std::string text, StepReading reading) {
  if (text.size() > kMaxFileBytes) TooLarge(path);
  Scenario scenario;
  scenario.file = path;
  const bool asParsed = reading == StepReading::kAsParsed ||
                        (reading == StepReading::kBySize && text.size() >= kReadAsParsedBytes);
  // A text that is not JSON, or that gives a key twice (which the document would keep the last of), is refused.
  Json document;
  if (asParsed) {
    document = ParseJson(path, text, ListTaker{"steps", nullptr});
    const JsonPlaces keys(text, /*keep=*/false);
    if (keys.duplicate()) throw InputError(keys.DuplicateText(path));
  } else {
    document = JsonView(path, text).root().Document();
  }
  const std::vector<Problem> problems = Reader(&scenario, &document).Read(asParsed ? &text : nullptr);
  if (problems.empty()) {
    scenario.text = std::move(text);
    return scenario;
  }
  const JsonPlaces places(text);
  std::vector<std::string> lines;
  for (const Problem& problem : problems) {
    const TextPosition found = places.Find(problem.at);
    const TextPosition position = problem.point == Point::kKey ? found : ValuePosition(text, found);
    std::string where = path + ":" + PositionText(position) + ": ";
    if (problem.step != 0) where += "step " + std::to_string(problem.step) + ": ";
    if (!problem.path.empty()) where += problem.path + ": ";
    lines.push_back(where + problem.message);
  }
  throw InputError(lines);
}

std::string PointerOf(const std::string& path) {
  // A step's place names only plain keys and indexes: "steps[0].clicks[1]".
  std::string pointer = "/";
  for (const char c : path) {
    if (c == '.' || c == '[') {
      pointer += '/';
    } else if (c != ']') {
      pointer += c;
    }
  }
  return pointer;
}

std::string PlaceText(const Scenario& scenario, const std::string& path) {
  if (!scenario.places) scenario.places.emplace(scenario.text);
  return scenario.file + ":" + PositionText(scenario.places->Find(path));
}

}  // namespace kvhost

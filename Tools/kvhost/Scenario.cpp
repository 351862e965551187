/*
 * Reads a scenario from a JSON file, checks it strictly and turns it into the flat list of steps
 * that Play runs. LoadScenario parses the text and hands each part to its own function together
 * with the place it came from, such as steps[2].expect.log; whatever is wrong ends in an
 * InputError that names the place, and LoadScenario puts the file's path in front. The lookups at
 * the end turn names into table rows and throw an InputError that lists or points to the valid
 * choices.
 */
#include "Scenario.h"

#include <initializer_list>

#include <nlohmann/json.hpp>

#include "Files.h"
#include "Text.h"
#include "Trace.h"

namespace {

// Does not return, so callers may go on as if the value they tested were good.
[[noreturn]] void Fail(const std::string& where, const std::string& message) {
  throw InputError(where + ": " + message);
}

// The place counts list items from 0, as JSON paths do, while step titles count from 1: steps[0]
// is the step shown as "1.".
std::string Key(const std::string& where, const std::string& key) { return where.empty() ? key : where + "." + key; }
std::string Index(const std::string& where, std::size_t i) { return where + "[" + std::to_string(i) + "]"; }

// Refuses keys it does not know, so that a misspelt optional key is reported and not silently
// ignored. A new key must be added to the caller's list before it can be used.
void ExpectObject(const Json& value, const std::string& where, std::initializer_list<const char*> keys) {
  if (!value.is_object()) Fail(where, "must be an object");
  for (const auto& item : value.items()) {
    bool known = false;
    std::string list;
    for (const char* key : keys) {
      known = known || item.key() == key;
      list += (list.empty() ? "" : ", ") + std::string(key);
    }
    if (!known) Fail(where, "unknown key \"" + item.key() + "\" (known: " + list + ")");
  }
}

// Returns a reference into the JSON value, not a copy; it is good only as long as that value
// lives.
const std::string& String(const Json& value, const std::string& where) {
  if (!value.is_string()) Fail(where, "must be a string");
  return value.get_ref<const std::string&>();
}

std::u16string Wide(const Json& value, const std::string& where) { return Utf16(String(value, where)); }

const Json& Array(const Json& value, const std::string& where) {
  if (!value.is_array()) Fail(where, "must be a list");
  return value;
}

// An object of property names and values; null stands for "not set".
PropertyList ParseProperties(const Json& value, const std::string& where) {
  // The keys are free property names, so there is no list of known ones to check against.
  if (!value.is_object()) Fail(where, "must be an object of property names and values");
  PropertyList properties;
  for (const auto& item : value.items()) {
    const std::string at = Key(where, item.key());
    if (item.value().is_null()) {
      // Null and empty text are kept apart: null becomes a value of nullopt, "" a string that is
      // set but empty.
      properties.emplace_back(Utf16(item.key()), std::nullopt);
    } else {
      properties.emplace_back(Utf16(item.key()), Wide(item.value(), at));
    }
  }
  return properties;
}

std::vector<std::u16string> Strings(const Json& value, const std::string& where) {
  std::vector<std::u16string> strings;
  // Array is called in the loop's condition so that the type is tested before value[i] is read; a
  // value that is not a list fails even before the first turn.
  for (std::size_t i = 0; i < Array(value, where).size(); ++i) strings.push_back(Wide(value[i], Index(where, i)));
  return strings;
}

// Records only what the scenario names. A product, Windows version or language that is left out
// stays untouched when the change is applied.
ComputerChange ParseComputer(const Json& value, const std::string& where) {
  ExpectObject(value, where, {"products", "windows", "language"});
  ComputerChange change;
  if (value.contains("products")) {
    const std::string at = Key(where, "products");
    if (!value["products"].is_object()) Fail(at, "must be an object of products and their states");
    for (const auto& item : value["products"].items()) {
      ProductState state;
      const std::string& stateName = String(item.value(), Key(at, item.key()));
      if (!ParseProductState(stateName, &state)) {
        Fail(Key(at, item.key()), "unknown state \"" + stateName + "\" (installed, absent or access-denied)");
      }
      try {
        // ProductNamed throws for an unknown name, so the index is never negative when it is cast.
        // The catch adds the place, which the lookup does not know.
        change.products[static_cast<std::size_t>(ProductNamed(item.key()))] = state;
      } catch (const InputError& error) {
        Fail(at, error.what());
      }
    }
  }
  try {
    if (value.contains("windows")) change.windows = WindowsNamed(String(value["windows"], Key(where, "windows")));
    if (value.contains("language")) change.language = &LanguageNamed(String(value["language"], Key(where, "language")));
  } catch (const InputError& error) {
    Fail(where, error.what());
  }
  return change;
}

// Keys that are left out keep the defaults of HostBehaviour; an empty "refuse" list refuses
// nothing.
HostBehaviour ParseHost(const Json& value, const std::string& where) {
  ExpectObject(value, where, {"null", "refuse"});
  HostBehaviour host;
  if (value.contains("null")) {
    if (!value["null"].is_boolean()) Fail(Key(where, "null"), "must be true or false");
    host.nullHost = value["null"].get<bool>();
  }
  if (value.contains("refuse")) {
    const std::string at = Key(where, "refuse");
    for (const std::u16string& name : Strings(value["refuse"], at)) {
      if (name == u"HostApi") {
        host.refuseHostApi = true;
      } else if (name == u"HostApiBasic") {
        host.refuseHostApiBasic = true;
      } else {
        Fail(at, "unknown interface \"" + Utf8(name) + "\" (HostApi or HostApiBasic)");
      }
    }
  }
  return host;
}

ExpectedMessage ParseMessage(const Json& value, const std::string& where) {
  // The short form: a bare string fixes the text and leaves caption and style unchecked.
  if (value.is_string()) return {std::nullopt, Wide(value, where), std::nullopt};
  ExpectObject(value, where, {"caption", "text", "style"});
  if (!value.contains("text")) Fail(where, "needs the message's \"text\"");
  ExpectedMessage message{std::nullopt, Wide(value["text"], Key(where, "text")), std::nullopt};
  if (value.contains("caption")) message.caption = Wide(value["caption"], Key(where, "caption"));
  if (value.contains("style")) {
    // Tests for an integer, not just a number, so 16 is taken and 16.5 is refused rather than cut
    // to 16.
    if (!value["style"].is_number_integer()) Fail(Key(where, "style"), "must be a whole number");
    message.style = value["style"].get<LONG>();
  }
  return message;
}

Expectations ParseExpectations(const Json& value, const std::string& where, const sim::ActionRow* action) {
  ExpectObject(value, where, {"result", "verdict", "log", "messages", "dialogs", "properties"});
  Expectations expect;
  // Everything but the properties comes from an action's run, so it makes no sense on a step
  // without one. The verdict check below uses the action without a null test and depends on this
  // loop.
  for (const char* key : {"result", "verdict", "log", "messages", "dialogs"}) {
    if (value.contains(key) && action == nullptr) Fail(Key(where, key), "the step runs no action");
  }
  if (value.contains("result")) {
    HRESULT result = S_OK;
    const std::string& text = String(value["result"], Key(where, "result"));
    if (!ParseResult(text, &result)) {
      Fail(Key(where, "result"), "unknown result \"" + text + "\" (S_OK, E_OUTOFMEMORY, E_POINTER, E_INVALIDARG or a number)");
    }
    // Stored as the name that ResultName gives, not as written, because Play compares it with the
    // name of the actual result; a number and a name for the same code end up equal.
    expect.result = ResultName(result);
  }
  if (value.contains("verdict")) {
    if (action->shape != sim::ActionShape::kHostAndVerdict) Fail(Key(where, "verdict"), std::string(action->name) + " gives no verdict");
    if (!value["verdict"].is_boolean()) Fail(Key(where, "verdict"), "must be true or false");
    expect.verdict = value["verdict"].get<bool>();
  }
  // An absent key leaves the list unset and unchecked, while [] sets an empty list and so expects
  // no log lines at all.
  if (value.contains("log")) expect.log = Strings(value["log"], Key(where, "log"));
  if (value.contains("dialogs")) expect.dialogs = Strings(value["dialogs"], Key(where, "dialogs"));
  if (value.contains("messages")) {
    const std::string at = Key(where, "messages");
    // Sets the list before the loop, so that an empty "messages" list also counts as an
    // expectation: no message boxes.
    expect.messages.emplace();
    for (std::size_t i = 0; i < Array(value["messages"], at).size(); ++i) {
      expect.messages->push_back(ParseMessage(value["messages"][i], Index(at, i)));
    }
  }
  if (value.contains("properties")) expect.properties = ParseProperties(value["properties"], Key(where, "properties"));
  return expect;
}

std::string Assignments(const PropertyList& properties) {
  std::string text;
  for (const auto& [name, value] : properties) {
    text += (text.empty() ? "" : ", ") + Utf8(name) + " = " + ValueText(value);
  }
  return text;
}

// A step of its own: an action's name, or an object.
Step ParseStep(const Json& value, const std::string& where, const std::string& prefix) {
  Step step;
  // The short form: a bare string is an action to run with the default host and no expectations.
  if (value.is_string()) {
    step.action = &ActionNamed(String(value, where));
    step.label = prefix + step.action->name;
    return step;
  }
  ExpectObject(value, where, {"name", "computer", "set", "click", "action", "host", "expect"});
  if (value.contains("click") && value.contains("action")) Fail(where, "a click brings its own action: give \"click\" or \"action\"");
  if (value.contains("computer")) step.computer = ParseComputer(value["computer"], Key(where, "computer"));
  if (value.contains("set")) step.set = ParseProperties(value["set"], Key(where, "set"));
  std::string label;
  if (value.contains("click")) {
    const std::string at = Key(where, "click");
    const PropertyList click = ParseProperties(value["click"], at);
    // Exactly one property, and not null: the property's name decides which handler runs, so two
    // of them would leave the action open.
    if (click.size() != 1 || !click[0].second) Fail(at, "must name one checkbox and its new value, such as {\"TAVROWS\": \"true\"}");
    step.action = sim::FindClickHandler(click[0].first);
    if (step.action == nullptr) Fail(at, "no click handler serves \"" + Utf8(click[0].first) + "\"");
    // Added after the entries of "set", so the click is the last thing the user does before the
    // handler runs.
    step.set.push_back(click[0]);
    label = "click " + Assignments(click) + " (" + step.action->name + ")";
  } else if (value.contains("action")) {
    try {
      step.action = &ActionNamed(String(value["action"], Key(where, "action")));
    } catch (const InputError& error) {
      Fail(Key(where, "action"), error.what());
    }
    label = step.set.empty() ? step.action->name : "set " + Assignments(step.set) + ", then " + step.action->name;
  } else if (!step.set.empty()) {
    label = "set " + Assignments(step.set);
  } else if (step.computer) {
    label = "change the computer";
  } else {
    // Nothing is set or run, so the step can only look at properties as the steps before it left
    // them.
    label = "check";
  }
  if (value.contains("host")) {
    if (step.action == nullptr) Fail(Key(where, "host"), "the step runs no action");
    step.host = ParseHost(value["host"], Key(where, "host"));
  }
  // Parsed after the action is settled, because the action decides which expectations are allowed.
  if (value.contains("expect")) step.expect = ParseExpectations(value["expect"], Key(where, "expect"), step.action);
  // The presence of "expect" is enough, whatever it holds; without it, a step that would do
  // nothing is taken for a mistake.
  if (!value.contains("expect") && step.action == nullptr && step.set.empty() && !step.computer) {
    Fail(where, "the step does nothing: give an action, a click, properties to set, a computer or expectations");
  }
  // A given name replaces the label made above but not the prefix, so a step of a page still shows
  // which page it belongs to.
  step.label = prefix + (value.contains("name") ? String(value["name"], Key(where, "name")) : label);
  return step;
}

// A page is its set-up, the user's clicks and its validation, in that order;
// what it expects is checked once the validation has run.
void ParsePage(const Json& value, const std::string& where, std::vector<Step>* steps) {
  // Appends to the caller's list, so a page leaves no trace of its own but its labels. A page with
  // a set-up, two clicks, one validation and "expect" becomes five steps.
  ExpectObject(value, where, {"page", "setup", "clicks", "validate", "expect"});
  const std::string page = String(value["page"], Key(where, "page"));
  if (value.contains("setup")) steps->push_back(ParseStep(value["setup"], Key(where, "setup"), page + ", set-up: "));
  for (const char* part : {"clicks", "validate"}) {
    if (!value.contains(part)) continue;
    const std::string at = Key(where, part);
    // Compared as a std::string, because == on two character pointers would compare addresses and
    // not text.
    const std::string prefix = page + (part == std::string("clicks") ? ", " : ", validation: ");
    for (std::size_t i = 0; i < Array(value[part], at).size(); ++i) {
      // Entries go through ParseStep like any other step, so "clicks" may also hold actions or
      // settings between the clicks.
      steps->push_back(ParseStep(value[part][i], Index(at, i), prefix));
    }
  }
  if (value.contains("expect")) {
    Step check;
    check.label = page + ", after validation";
    // The check is a step without an action, so the null passed here limits it to properties; a
    // result, log lines and the like belong in the steps of the page.
    check.expect = ParseExpectations(value["expect"], Key(where, "expect"), nullptr);
    steps->push_back(std::move(check));
  }
}

// Where in the text a parse error lies, counted as editors count.
std::string Position(const std::string& text, std::size_t byte) {
  std::size_t line = 1;
  std::size_t column = 1;
  // The parser counts bytes from 1, so the loop stops just before the byte at fault. For "{", a
  // line break, two spaces and "x", the fault is at byte 5; four bytes are passed and the answer
  // is 2:3. The second test guards an error at the end of the text, where the byte lies past the
  // last one.
  for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      // UTF-8 continuation bytes (10xxxxxx) do not move the column, so "é", two bytes long, counts
      // as one character.
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// nlohmann's message without its own prefix and position.
std::string ParseProblem(const std::string& message) {
  const std::size_t column = message.find("column ");
  const std::size_t colon = column == std::string::npos ? std::string::npos : message.find(": ", column);
  return colon == std::string::npos ? message : message.substr(colon + 2);
}

}  // namespace

Scenario LoadScenario(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text)) throw InputError(path + ": cannot be read");
  Json json;
  try {
    json = Json::parse(text);
  } catch (const Json::parse_error& error) {
    throw InputError(path + ":" + Position(text, error.byte) + ": " + ParseProblem(error.what()));
  }
  Scenario scenario;
  scenario.file = path;
  try {
    ExpectObject(json, "the scenario", {"name", "description", "computer", "properties", "steps"});
    scenario.name = json.contains("name") ? String(json["name"], "name") : path;
    // Called for its type check alone; the description is not kept.
    if (json.contains("description")) String(json["description"], "description");
    // Applied to the computer that a new Scenario starts with, so a scenario need only name what
    // differs from it.
    if (json.contains("computer")) ParseComputer(json["computer"], "computer").ApplyTo(&scenario.computer);
    if (json.contains("properties")) scenario.properties = ParseProperties(json["properties"], "properties");
    // An empty list is refused as well, so a loaded scenario has at least one step and cannot pass
    // by doing nothing.
    if (!json.contains("steps") || !json["steps"].is_array() || json["steps"].empty()) {
      Fail("steps", "the scenario needs a list of steps");
    }
    for (std::size_t i = 0; i < json["steps"].size(); ++i) {
      const Json& step = json["steps"][i];
      // The key "page" alone tells a page from a step. A page may add several steps, so a step's
      // number in the trace can be higher than its position in the file suggests.
      if (step.is_object() && step.contains("page")) {
        ParsePage(step, Index("steps", i), &scenario.steps);
      } else {
        scenario.steps.push_back(ParseStep(step, Index("steps", i), ""));
      }
    }
  } catch (const InputError& error) {
    // The functions above know the place in the file but not the file itself, so its path is added
    // here, once for all of them.
    throw InputError(path + ": " + error.what());
  }
  return scenario;
}

// Never returns a missing row: an unknown name throws, so callers use the reference without a
// test.
const sim::ActionRow& ActionNamed(const std::string& name) {
  const sim::ActionRow* action = sim::FindAction(name);
  if (action == nullptr) throw InputError("unknown action \"" + name + "\" (kvhost list shows the module's actions)");
  return *action;
}

// FindProduct tells an unknown name by a negative number; it is turned into an error here, so
// callers get a usable index.
int ProductNamed(const std::string& name) {
  const int product = FindProduct(name);
  if (product < 0) throw InputError("unknown product \"" + name + "\" (one of " + ProductChoices() + ")");
  return product;
}

const LanguageRow& LanguageNamed(const std::string& name) {
  const LanguageRow* language = FindLanguage(name);
  if (language == nullptr) {
    throw InputError("unknown language \"" + name + "\" (one of " + LanguageChoices() + ", or its language id)");
  }
  return *language;
}

VersionRow WindowsNamed(const std::string& name) {
  // Filled in by the lookup and returned by value, so the caller keeps its own copy and no pointer
  // into a table.
  VersionRow version{};
  if (!FindWindowsVersion(name, &version)) {
    throw InputError("unknown Windows version \"" + name + "\" (one of " + WindowsChoices() + ")");
  }
  return version;
}

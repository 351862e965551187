/*
 * Builds the JSON Schema for scenario files out of the same catalog tables that the name lookups
 * use, so a row added there reaches the schema too. Small helpers make the common shapes: AnyCase
 * and Alternatives build patterns, Closed builds objects that refuse unknown keys, and Ref points
 * to a shared definition. One function makes each part, and ScenarioSchema puts the parts under
 * "$defs", where the top level, steps and pages refer to them by name. The schema is looser than
 * the lookups in places, such as number ranges.
 */
#include "ScenarioSchema.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "Catalog.h"
#include "Computer.h"
#include "Names.h"
#include "Text.h"
#include "setuphostsim/FeatureNames.h"

namespace kvhost {

namespace {

// A pattern that matches `text` without regard to case, "_" standing for "-"
// as in language names: JSON Schema's patterns have no flags.
std::string AnyCase(const std::string& text, bool dashOrUnderscore) {
  // Built character by character: "de-AT" with dashOrUnderscore gives "[Dd][Ee][-_][Aa][Tt]", and
  // "8.1" gives "8\.1".
  std::string pattern;
  for (const char c : text) {
    // The character functions are undefined for negative values, which a plain char may hold.
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u) != 0) {
      pattern += std::string("[") + static_cast<char>(std::toupper(u)) + static_cast<char>(std::tolower(u)) + "]";
    } else if (c == '-' && dashOrUnderscore) {
      pattern += "[-_]";
    } else if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos) {
      pattern += std::string("\\") + c;  // only the pattern's own characters: no escape a reader may refuse
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// JSON Schema patterns match anywhere in a text, so the anchors are needed to hold the whole of
// it. The group makes them apply to each alternative: "^a|b$" would also take "ax". A pattern may
// bring its own "|", as the language ids do.
std::string Alternatives(const std::vector<std::string>& patterns) {
  std::string joined;
  for (const std::string& pattern : patterns) joined += (joined.empty() ? "" : "|") + pattern;
  return "^(" + joined + ")$";
}

Json Ref(const char* name) { return {{"$ref", std::string("#/$defs/") + name}}; }

// An object of exactly these keys, none required unless listed.
Json Closed(Json properties, const std::vector<std::string>& required = {}) {
  // "additionalProperties" sees only the "properties" beside it in the same object, so all the
  // keys allowed must be passed here; keys added from elsewhere would be refused.
  Json object = {{"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
  // The keyword is left out when nothing is required.
  if (!required.empty()) object["required"] = required;
  return object;
}

Json StringOrNull() { return {{"type", Json::array({"string", "null"})}}; }

Json ProductsSchema() {
  const Json states = {{"enum",
                        {ProductStateName(ProductState::kInstalled), ProductStateName(ProductState::kAbsent),
                         ProductStateName(ProductState::kAccessDenied)}}};
  Json names = Json::object();
  std::vector<std::string> patterns;
  for (const ProductRow& product : kvhost::Products()) {
    // The ids stand as properties so that an editor can offer them, each with its own description
    // added to its copy of the states.
    names[product.id] = states;
    names[product.id]["description"] = std::string(product.label) + ", HKLM\\" + Utf8(product.subKey);
    // Both spellings that FindProduct takes, in any case.
    patterns.push_back(AnyCase(product.id, false));
    patterns.push_back(AnyCase(product.label, false));
  }
  // "propertyNames" decides which keys may stand. A key that is not spelt exactly as an id, such
  // as a label, misses "properties", and "additionalProperties" then holds its value to the same
  // states.
  return {{"type", "object"},
          {"description", "each product by its id or its key's last part, without regard to case"},
          {"properties", names},
          {"propertyNames", {{"pattern", Alternatives(patterns)}}},
          {"additionalProperties", states}};
}

// A name of a table, which an editor completes from the list, or a text that
// kvhost reads as well: the names in any case, or `numbers`.
template <typename Row>
Json NameOrNumbers(Table<Row> rows, bool dashOrUnderscore, const std::string& numbers, const std::string& description) {
  std::vector<std::string> names;
  std::vector<std::string> patterns;
  for (const Row& row : rows) {
    names.push_back(row.name);
    patterns.push_back(AnyCase(row.name, dashOrUnderscore));
  }
  // Joined as one more alternative, so `numbers` must come without anchors of its own.
  patterns.push_back(numbers);
  return {{"type", "string"},
          {"description", description},
          {"anyOf", {{{"enum", names}}, {{"pattern", Alternatives(patterns)}}}}};
}

Json WindowsSchema() {
  // Nine digits a part is also the limit in FindWindowsVersion. That function does not turn "_"
  // into "-", so neither does the pattern.
  return NameOrNumbers(WindowsVersions(), /*dashOrUnderscore=*/false, "[0-9]{1,9}\\.[0-9]{1,9}(\\.[0-9]{1,9})?",
                       "a version's name, or NT numbers major.minor[.build] such as 5.1 or 6.1.7601");
}

Json LanguageSchema() {
  // A language id, decimal or with 0x (kvhost holds it to 1 to 0xFFFF).
  return NameOrNumbers(KnownLanguages(), /*dashOrUnderscore=*/true, "0[xX][0-9A-Fa-f]{1,4}|[0-9]{1,5}",
                       "a language's name (de, de-AT, zh-TW; \"_\" may stand for \"-\") or id (0x0C07, 3079)");
}

// The properties a scenario names: every feature's three, each with the values the module tells apart.
Json PropertiesSchema() {
  Json known = Json::object();
  for (const FeatureRow& feature : Features()) {
    // The sim functions make the property names from the feature's id, so the schema does not
    // spell out how they are formed. The examples only help an editor; any string or null is
    // valid.
    known[sim::CheckboxOf(feature.id)] = {
        {"type", Json::array({"string", "null"})},
        {"description", std::string("the checkbox of ") + feature.id + ": only \"true\" is ticked"},
        {"examples", {"true", ""}}};
    known[sim::ActionStateOf(feature.id)] = {{"type", Json::array({"string", "null"})},
                                             {"description", "the request: install, remove, or \"\" for none"},
                                             {"examples", {"install", "remove", ""}}};
    known[sim::InstallStateOf(feature.id)] = {{"type", Json::array({"string", "null"})},
                                              {"description", "\"0\": not installed; any other value: installed"},
                                              {"examples", {"0", "1"}}};
  }
  // These come after the features, so a row with the same name would replace a feature's entry.
  for (const PropertyRow& row : OtherProperties()) {
    known[row.name] = {{"type", Json::array({"string", "null"})}, {"description", row.use}};
  }
  // A property of the user's own is named in "extraProperties", which a schema cannot read: any name is
  // let through here, and kvhost checks it.
  return {{"type", "object"},
          {"description", "property names and string values; null: not set"},
          {"properties", known},
          {"additionalProperties", StringOrNull()}};
}

Json Click() {
  std::vector<std::string> checkboxes;
  for (const FeatureRow& feature : Features()) {
    // A checkbox without a click handler is left out, since a click on it would have no action to
    // run.
    if (ClickHandlerOf(feature) != nullptr) checkboxes.push_back(sim::CheckboxOf(feature.id));
  }
  // The two limits of 1 together ask for exactly one checkbox. Its value must be a string: unlike
  // under "set", null is refused.
  return {{"type", "object"},
          {"description", "the user changes one checkbox, and its click handler runs; \"\" clears it"},
          {"minProperties", 1},
          {"maxProperties", 1},
          {"propertyNames", {{"enum", checkboxes}}},
          {"additionalProperties", {{"type", "string"}}}};
}

Json Expectations() {
  // The bounds are those of a signed 32-bit integer.
  Json message = Closed({{"caption", {{"type", "string"}}},
                         {"text", {{"type", "string"}}},
                         {"style", {{"type", "integer"}, {"minimum", -2147483648LL}, {"maximum", 2147483647LL}}}});
  // No key is required, so a file states only what it wants checked. A result may be a name or a
  // number, including the "0x%08X" form that ResultName gives for codes without a name. The digits
  // are counted but not the value: 9999999999 passes here, and ParseResult refuses it. A message
  // may be a plain text or an object with its parts.
  return Closed(
      {{"result",
        {{"type", "string"},
         {"anyOf",
          {{{"enum", {ResultName(S_OK), ResultName(E_OUTOFMEMORY), ResultName(E_POINTER), ResultName(E_INVALIDARG)}}},
           {{"pattern", "^(0[xX][0-9A-Fa-f]{1,8}|[0-9]{1,10})$"}}}}}},
       {"verdict", {{"type", "boolean"}}},
       {"log", {{"type", "array"}, {"items", {{"type", "string"}}}}},
       {"dialogs", {{"type", "array"}, {"items", {{"type", "string"}}}}},
       {"messages", {{"type", "array"}, {"items", {{"anyOf", {{{"type", "string"}}, message}}}}}},
       {"properties", Ref("properties")}});
}

Json Action() {
  std::vector<std::string> names;
  // Action names are matched exactly; no pattern allows another case.
  for (const sim::ActionRow& action : sim::Actions()) names.push_back(action.name);
  return {{"type", "string"}, {"enum", names}};
}

Json Step() {
  Json object =
      Closed({{"name", {{"type", "string"}}},
              {"computer", Ref("computer")},
              {"set", Ref("properties")},
              {"click", Ref("click")},
              {"action", Ref("action")},
              {"host", Closed({{"null", {{"type", "boolean"}}},
                               {"refuse", {{"type", "array"}, {"items", {{"enum", {"HostApi", "HostApiBasic"}}}}}}})},
              {"expect", Ref("expect")}});
  // "required" with both names holds only when both are there, so its "not" lets a step have a
  // click or an action, but not both.
  object["not"] = {{"required", {"click", "action"}}};
  // At least one of these parts must stand in a step; a "name" or a "host" alone is refused.
  object["anyOf"] = Json::array();
  for (const char* part : {"computer", "set", "click", "action", "expect"})
    object["anyOf"].push_back({{"required", {part}}});
  // The host object's behaviour belongs to a step that runs an action.
  object["dependentSchemas"] = {{"host", {{"anyOf", {{{"required", {"click"}}}, {{"required", {"action"}}}}}}}};
  // A text is an action's name, anything else a step's object: each branch's own complaints reach the editor.
  return {{"if", {{"type", "string"}}}, {"then", Ref("action")}, {"else", object}};
}

Json Page() {
  Json page = Closed({{"page", {{"type", "string"}}},
                      {"name", {{"type", "string"}}},
                      {"setup", Ref("step")},
                      {"clicks", {{"type", "array"}, {"items", Ref("step")}}},
                      {"validate", {{"type", "array"}, {"items", Ref("step")}}},
                      {"expect", Ref("expect")}},
                     {"page"});
  // A page needs something beyond its title: one of these four parts.
  page["anyOf"] = Json::array();
  for (const char* part : {"setup", "clicks", "validate", "expect"}) page["anyOf"].push_back({{"required", {part}}});
  // A page may carry a "name" only together with its own "expect".
  page["dependentRequired"] = {{"name", {"expect"}}};
  return page;
}

}  // namespace

Json ScenarioSchema() {
  Json schema = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                 {"title", "kvhost scenario"},
                 {"description",
                  "A computer, the properties the SetupHost starts with, and the steps the user and "
                  "the SetupHost take; kvhost play plays it."}};
  // As the object is closed, "$schema" must be listed too, or a file that names its schema for an
  // editor would be refused. "steps" is the one required key and must hold at least one entry.
  Json top = Closed({{"$schema", {{"type", "string"}}},
                     {"name", {{"type", "string"}}},
                     {"description", {{"type", "string"}}},
                     {"computer", Ref("computer")},
                     {"properties", Ref("properties")},
                     {"extraProperties",
                      {{"type", "array"},
                       {"description", "the properties of your own that the file names on purpose"},
                       {"items", {{"type", "string"}}}}},
                     {"steps", {{"type", "array"}, {"minItems", 1}, {"items", Ref("entry")}}}},
                    {"steps"});
  // The keywords are copied to the root and not nested, so that the root itself is the closed
  // object. None of them is among the three keys set above, so nothing is overwritten.
  for (auto& [key, value] : top.items()) schema[key] = value;
  // The keys here must be the names passed to Ref; a reference to any other name would lead
  // nowhere. In "entry", the test for an object matters: "required" passes for anything that is
  // not an object, so without it an entry that is just an action's name would be judged as a page.
  schema["$defs"] = {
      {"computer",
       Closed({{"products", ProductsSchema()}, {"windows", WindowsSchema()}, {"language", LanguageSchema()}})},
      {"properties", PropertiesSchema()},
      {"click", Click()},
      {"action", Action()},
      {"expect", Expectations()},
      {"step", Step()},
      {"page", Page()},
      {"entry", {{"if", {{"type", "object"}, {"required", {"page"}}}}, {"then", Ref("page")}, {"else", Ref("step")}}},
  };
  return schema;
}

}  // namespace kvhost

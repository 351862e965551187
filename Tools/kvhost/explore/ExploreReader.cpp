#include "ExploreReader.h"

#include <cstdint>

#include "Catalog.h"
#include "Errors.h"
#include "Text.h"

namespace kvhost {

namespace {

// Explore's JSON, read back with each fault named by its place.
class Reader {
 public:
  explicit Reader(const std::string& file) : file_(file) {}

  const Json& At(const Json& object, const std::string& path, const char* key) const {
    if (!object.is_object() || !object.contains(key)) Fail(path, std::string("lacks \"") + key + "\"");
    return object.at(key);
  }
  [[noreturn]] void Fail(const std::string& path, const std::string& why) const {
    throw InputError(file_ + ": " + (path.empty() ? std::string("the document") : path) + ": " + why +
                     " (not the JSON of kvhost explore)");
  }

  Input ReadInput(const Json& json, const std::string& path) const {
    Input input;
    const Json& kind = At(json, path, "kind");
    const std::optional<InputKind> named = kind.is_string() ? KindNamed(kind.get<std::string>()) : std::nullopt;
    if (!named) Fail(Member(path, "kind"), "unknown kind");
    input.kind = *named;
    const Json& name = At(json, path, "name");
    if (!name.is_string()) Fail(Member(path, "name"), "must be a string");
    input.name = name.get<std::string>();
    const Json& classes = At(json, path, "classes");
    if (!classes.is_array() || classes.empty() || classes.size() > 32)
      Fail(Member(path, "classes"), "must be a list of 1 to 32 classes");
    for (std::size_t c = 0; c < classes.size(); ++c)
      input.classes.push_back(ReadClass(input, classes[c], Element(Member(path, "classes"), c)));
    return input;
  }

  InputClass ReadClass(const Input& input, const Json& json, const std::string& path) const {
    InputClass chosen;
    switch (input.kind) {
      case InputKind::kProperty:
      case InputKind::kValue:
        if (!json.is_null() && !json.is_string()) Fail(path, "must be a string or null");
        if (json.is_string()) chosen.value = Utf16(json.get<std::string>());
        return chosen;
      case InputKind::kProduct:
        if (!FindProduct(input.name)) Fail(path, "unknown product \"" + input.name + "\"");
        if (const auto state = json.is_string() ? ParseProductState(json.get<std::string>()) : std::nullopt) {
          chosen.product = *state;
        } else {
          Fail(path, "unknown product state");
        }
        return chosen;
      case InputKind::kWindows:
        for (std::size_t i = 0; i < ExploreWindows().size(); ++i) {
          if (json.is_string() && json.get<std::string>() == ExploreWindows()[i].name) {
            chosen.index = i;
            return chosen;
          }
        }
        Fail(path, "unknown Windows version");
      case InputKind::kLanguage:
        for (std::size_t i = 0; i < TableLanguages().count; ++i) {
          if (json.is_string() && json.get<std::string>() == TableLanguages().begin()[i].name) {
            chosen.index = i;
            return chosen;
          }
        }
        Fail(path, "unknown language");
    }
    Fail(path, "unknown class");
  }

  // An outcome as explore writes it: the members that the tables and diff
  // read, each of its type, a style within the host's LONG.
  Outcome ReadOutcome(const Json& json, const std::string& path) const {
    Outcome outcome;
    const Json& result = At(json, path, "result");
    if (!result.is_string()) Fail(Member(path, "result"), "must be a string");
    const std::optional<HRESULT> parsed = ParseResult(result.get<std::string>());
    if (!parsed) Fail(Member(path, "result"), "is not a result");
    outcome.result = *parsed;
    const Json& events = At(json, path, "events");
    if (!events.is_array()) Fail(Member(path, "events"), "must be a list");
    enum class Type { kString, kStringOrNull, kLong, kBoolean };
    constexpr struct {
      const char* event;
      const char* member;
      Type type;
    } kMembers[] = {
        {"write", "name", Type::kString},         {"write", "value", Type::kStringOrNull},
        {"log", "text", Type::kStringOrNull},     {"message", "caption", Type::kStringOrNull},
        {"message", "text", Type::kStringOrNull}, {"message", "style", Type::kLong},
        {"dialog", "name", Type::kStringOrNull},  {"verdict", "value", Type::kBoolean},
    };
    for (std::size_t e = 0; e < events.size(); ++e) {
      const Json& event = events[e];
      const std::string at = Element(Member(path, "events"), e);
      const Json& type = At(event, at, "type");
      if (!type.is_string()) Fail(Member(at, "type"), "must be a string");
      if (event.contains("text") && !event["text"].is_string() && !event["text"].is_null())
        Fail(Member(at, "text"), "must be a string");
      for (const auto& row : kMembers) {
        if (type != row.event) continue;
        const Json& value = At(event, at, row.member);
        const bool fits = row.type == Type::kString         ? value.is_string()
                          : row.type == Type::kStringOrNull ? value.is_string() || value.is_null()
                          : row.type == Type::kBoolean
                              ? value.is_boolean()
                              : value.is_number_integer() && value.get<std::int64_t>() >= -0x7FFFFFFFLL - 1 &&
                                    value.get<std::int64_t>() <= 0x7FFFFFFF &&
                                    (!value.is_number_unsigned() || value.get<std::uint64_t>() <= 0x7FFFFFFFu);
        if (!fits) Fail(Member(at, row.member), "is not what explore writes");
      }
      outcome.events.push_back(ReadEvent(event, at));
    }
    return outcome;
  }

  // An event of an outcome whose members have been checked.
  Event ReadEvent(const Json& json, const std::string& path) const {
    const auto text = [&json](const char* key) {
      const Json& value = json.contains(key) ? json[key] : Json(nullptr);
      return value.is_string() ? std::optional<std::u16string>(Utf16(value.get<std::string>())) : std::nullopt;
    };
    const std::string type = json["type"].get<std::string>();
    if (type == "write") return Event::Property(Event::Kind::kWrite, *text("name"), text("value"));
    if (type == "log") return {Event::Kind::kLog, {}, text("text"), 0, {}};
    if (type == "message") {
      return {Event::Kind::kMessage, text("caption").value_or(u""), text("text"), json["style"].get<LONG>(), {}};
    }
    if (type == "dialog") return Event::Dialog(text("name").value_or(u""));
    if (type == "verdict") {
      const Json& raw = json.contains("raw") ? json["raw"] : Json(nullptr);
      const bool fits = raw.is_number_integer() && raw.get<std::int64_t>() >= -0x7FFFFFFFLL - 1 &&
                        raw.get<std::int64_t>() <= 0x7FFFFFFF;
      return Event::Verdict(fits ? raw.get<LONG>() : json["value"].get<bool>() ? 1 : 0);
    }
    if (type == "note") return Event::Note(Utf8(text("text").value_or(u"")));
    Fail(Member(path, "type"), "is not an event explore writes");
  }

  Exploration ReadAction(const Json& json, const std::string& path) const {
    Exploration exploration;
    const Json& action = At(json, path, "action");
    if (!action.is_string() || sim::FindAction(action.get<std::string>()) == nullptr)
      Fail(Member(path, "action"), "unknown action");
    exploration.action = action.get<std::string>();
    const Json& inputs = At(json, path, "inputs");
    if (!inputs.is_array()) Fail(Member(path, "inputs"), "must be a list");
    for (std::size_t i = 0; i < inputs.size(); ++i)
      exploration.inputs.push_back(ReadInput(inputs[i], Element(Member(path, "inputs"), i)));
    if (const Json& after = At(json, path, "after"); after.is_string()) exploration.after = after.get<std::string>();
    if (const Json& space = At(json, path, "space"); space.is_number()) exploration.fullCount = space.get<double>();
    if (const Json& bounded = At(json, path, "bounded"); bounded.is_string())
      exploration.note = bounded.get<std::string>();
    const Json& unvaried = At(json, path, "unvaried");
    if (!unvaried.is_array()) Fail(Member(path, "unvaried"), "must be a list");
    for (const Json& name : unvaried) exploration.unvaried.push_back(name.is_string() ? name.get<std::string>() : "?");
    const Json& outcomes = At(json, path, "outcomes");
    if (!outcomes.is_array()) Fail(Member(path, "outcomes"), "must be a list");
    for (std::size_t i = 0; i < outcomes.size(); ++i)
      exploration.outcomes.push_back(ReadOutcome(outcomes[i], Element(Member(path, "outcomes"), i)));
    const Json& cases = At(json, path, "cases");
    if (!cases.is_array()) Fail(Member(path, "cases"), "must be a list");
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Json& row = cases[i];
      const std::string place = Element(Member(path, "cases"), i);
      if (!row.is_array() || row.size() != exploration.inputs.size() + 1)
        Fail(place, "must list a class per input and an outcome");
      Case which;
      for (std::size_t c = 0; c < exploration.inputs.size(); ++c) {
        if (!row[c].is_number_unsigned() || row[c].get<std::size_t>() >= exploration.inputs[c].classes.size())
          Fail(place, "names a class the input lacks");
        which.push_back(row[c].get<std::uint8_t>());
      }
      const Json& outcome = row.back();
      if (!outcome.is_number_unsigned() || outcome.get<std::size_t>() >= exploration.outcomes.size())
        Fail(place, "names an outcome the action lacks");
      exploration.cases.push_back(std::move(which));
      exploration.outcomeOf.push_back(outcome.get<std::size_t>());
    }
    return exploration;
  }

 private:
  std::string file_;
};

}  // namespace

std::vector<Exploration> ExplorationsFromJson(const Json& document, const std::string& file) {
  const Reader reader(file);
  const Json& format = reader.At(document, "", "format");
  if (format != kJsonFormat) reader.Fail("format", "is not " + std::to_string(kJsonFormat));
  std::size_t maxCases = 0;
  if (document.contains("maxCases") && document["maxCases"].is_number_unsigned()) {
    maxCases = document["maxCases"].get<std::size_t>();
  }
  const Json& actions = reader.At(document, "", "actions");
  if (!actions.is_array()) reader.Fail("actions", "must be a list");
  // Explore writes each action it ran once: an empty list would agree with anything, a second copy be ignored.
  if (actions.empty()) reader.Fail("actions", "holds no action, so nothing would be compared");
  std::vector<Exploration> explorations;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    Exploration exploration = reader.ReadAction(actions[i], Element("actions", i));
    for (std::size_t first = 0; first < explorations.size(); ++first) {
      if (explorations[first].action == exploration.action) {
        reader.Fail(Member(Element("actions", i), "action"),
                    exploration.action + " a second time (first at " + Element("actions", first) + ")");
      }
    }
    exploration.maxCases = maxCases;
    explorations.push_back(std::move(exploration));
  }
  return explorations;
}

}  // namespace kvhost

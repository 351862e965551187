/*
 * Turns the JSON text of an exploration back into Exploration values, taking nothing on trust from
 * the text. ReadExplorations checks the document's head and then hands each action to Reader,
 * whose methods go down from the action to its inputs, its outcomes and their events, and last its
 * cases. The cases come last because their numbers are indexes into the inputs' classes and the
 * outcomes, so both must have been read to bound them. The first fault throws an InputError that
 * names the file and the place, so a caller gets the whole list or nothing. The place is a chain
 * of Place values on the stack, one per level, turned into text only when a fault is reported.
 */
#include "ExploreReader.h"

#include <cstdint>

#include "Catalog.h"
#include "Errors.h"
#include "JsonView.h"
#include "Text.h"

namespace kvhost {

namespace {

// A place in the document, named only when it is at fault: most never are.
struct Place {
  // Points at the caller's own Place, which must outlive this one. That holds because places are
  // only passed down the calls and never stored.
  const Place* parent = nullptr;  // none for the document
  const char* key = nullptr;      // a member's, or none for an element
  std::size_t index = 0;

  // Works from the root outwards by recursion: the "action" member of the third action is the
  // root, then "actions", then element 2, then "action". The root itself gives an empty text, for
  // which Fail says "the document".
  std::string Text() const {
    if (parent == nullptr) return "";
    return key != nullptr ? Member(parent->Text(), key) : Element(parent->Text(), index);
  }
};

// A value that fits the host's LONG, as a message box's style must.
bool FitsLong(const JsonValue& value) {
  // The range is -2147483648 to 2147483647. The test on the unsigned value keeps the answer from
  // resting on what AsSigned gives for a number too large for a signed one.
  return value.IsInteger() && value.AsSigned() >= -0x7FFFFFFFLL - 1 && value.AsSigned() <= 0x7FFFFFFF &&
         (!value.IsUnsigned() || value.AsUnsigned() <= 0x7FFFFFFFu);
}

// The members of an event that the reader looks at, found in one pass.
enum EventMember { kType, kText, kName, kValue, kCaption, kStyle, kRaw, kEventMemberCount };
// In the order of EventMember, which indexes both this table and the members that FindEach fills
// from it; a name added or moved here must be added or moved there too. Each entry is a literal,
// so that its data() can serve as a C string in a Place.
constexpr std::string_view kEventMembers[kEventMemberCount] = {"type",    "text",  "name", "value",
                                                               "caption", "style", "raw"};
using EventMembers = std::optional<JsonValue>[kEventMemberCount];

// The members that each type of event must have, each of its type.
enum class Type { kString, kStringOrNull, kLong, kBoolean };
// ReadEvent dereferences some of these members without testing them again, such as a message's
// style, so a row removed here takes away a check it depends on. An event may have several rows,
// and all of them apply.
constexpr struct {
  std::string_view event;
  EventMember member;
  Type type;
} kTypedMembers[] = {
    {"write", kName, Type::kString},         {"write", kValue, Type::kStringOrNull},
    {"log", kText, Type::kStringOrNull},     {"message", kCaption, Type::kStringOrNull},
    {"message", kText, Type::kStringOrNull}, {"message", kStyle, Type::kLong},
    {"dialog", kName, Type::kStringOrNull},  {"verdict", kValue, Type::kBoolean},
};

// Explore's JSON, read back with each fault named by its place.
class Reader {
 public:
  // The file's name is the only state and serves only the fault messages, so one Reader does for
  // all the actions.
  explicit Reader(const std::string& file) : file_(file) {}

  // Checks only that the member is there; its type is left to the caller.
  JsonValue At(const JsonValue& object, const Place& path, const char* key) const {
    const std::optional<JsonValue> member = object.Find(key);
    if (!member) Fail(path, std::string("lacks \"") + key + "\"");
    return *member;
  }
  // Never returns, which is what lets callers use a value straight after testing it, and end a
  // function on a call to this one.
  [[noreturn]] void Fail(const Place& path, const std::string& why) const {
    const std::string place = path.Text();
    throw InputError(file_ + ": " + (place.empty() ? std::string("the document") : place) + ": " + why +
                     " (not the JSON of kvhost explore)");
  }

  // The kind and the name are read before the classes, since ReadClass chooses by the one and
  // looks up the product by the other.
  Input ReadInput(const JsonValue& json, const Place& path) const {
    Input input;
    const JsonValue kind = At(json, path, "kind");
    const std::optional<InputKind> named = kind.IsString() ? KindNamed(kind.Text()) : std::nullopt;
    if (!named) Fail({&path, "kind"}, "unknown kind");
    input.kind = *named;
    const JsonValue name = At(json, path, "name");
    if (!name.IsString()) Fail({&path, "name"}, "must be a string");
    input.name = name.Text();
    const JsonValue classes = At(json, path, "classes");
    const Place classesAt{&path, "classes"};
    // The upper limit also keeps every class index, at most 31, within the std::uint8_t that
    // ReadAction narrows it to.
    if (!classes.IsArray() || classes.empty() || classes.size() > 32)
      Fail(classesAt, "must be a list of 1 to 32 classes");
    std::size_t c = 0;
    for (const JsonValue chosen : classes)
      input.classes.push_back(ReadClass(input, chosen, {&classesAt, nullptr, c++}));
    return input;
  }

  // Sets only the field that the input's kind uses and leaves the others at their defaults, so
  // that a class read back compares equal to one made the same way.
  InputClass ReadClass(const Input& input, const JsonValue& json, const Place& path) const {
    InputClass chosen;
    switch (input.kind) {
      case InputKind::kProperty:
      case InputKind::kValue:
        if (!json.IsNull() && !json.IsString()) Fail(path, "must be a string or null");
        // A null leaves the value unset, which is a different class from the empty string.
        if (json.IsString()) chosen.value = json.Utf16Text();
        return chosen;
      case InputKind::kProduct:
        // The product's id is tested here rather than in ReadInput; as an input has at least one
        // class, every product input still passes through it.
        if (!FindProduct(input.name)) Fail(path, "unknown product \"" + input.name + "\"");
        if (const auto state = json.IsString() ? ParseProductState(json.Text()) : std::nullopt) {
          chosen.product = *state;
        } else {
          Fail(path, "unknown product state");
        }
        return chosen;
      case InputKind::kWindows:
        // The file holds the version's name, not its index, so the index is found anew in the
        // present list.
        for (std::size_t i = 0; i < ExploreWindows().size(); ++i) {
          if (json.IsString() && json.Is(ExploreWindows()[i].name)) {
            chosen.index = i;
            return chosen;
          }
        }
        Fail(path, "unknown Windows version");
      case InputKind::kLanguage:
        for (std::size_t i = 0; i < TableLanguages().count; ++i) {
          if (json.IsString() && json.Is(TableLanguages().begin()[i].name)) {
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
  Outcome ReadOutcome(const JsonValue& json, const Place& path) const {
    Outcome outcome;
    const JsonValue result = At(json, path, "result");
    if (!result.IsString()) Fail({&path, "result"}, "must be a string");
    const std::optional<HRESULT> parsed = ParseResult(result.Text());
    if (!parsed) Fail({&path, "result"}, "is not a result");
    outcome.result = *parsed;
    const JsonValue events = At(json, path, "events");
    const Place eventsAt{&path, "events"};
    if (!events.IsArray()) Fail(eventsAt, "must be a list");
    outcome.events.reserve(events.size());
    std::size_t e = 0;
    for (const JsonValue event : events) {
      const Place at{&eventsAt, nullptr, e++};
      EventMembers members;
      event.FindEach(kEventMembers, members);
      if (!members[kType]) Fail(at, "lacks \"type\"");
      const JsonValue type = *members[kType];
      if (!type.IsString()) Fail({&at, "type"}, "must be a string");
      const std::string typeText = type.Text();
      const std::optional<JsonValue>& text = members[kText];
      // Checked for every type of event, since a note may carry a text but has no row in
      // kTypedMembers.
      if (text && !text->IsString() && !text->IsNull()) Fail({&at, "text"}, "must be a string");
      // Goes on after a match, because a type can have several rows: "message" has three. A type
      // with no row passes through to ReadEvent, which takes "note" and refuses the rest.
      for (const auto& row : kTypedMembers) {
        if (typeText != row.event) continue;
        const char* name = kEventMembers[row.member].data();
        if (!members[row.member]) Fail(at, std::string("lacks \"") + name + "\"");
        const JsonValue& value = *members[row.member];
        const bool fits = row.type == Type::kString         ? value.IsString()
                          : row.type == Type::kStringOrNull ? value.IsString() || value.IsNull()
                          : row.type == Type::kBoolean      ? value.IsBoolean()
                                                            : FitsLong(value);
        if (!fits) Fail({&at, name}, "is not what explore writes");
      }
      outcome.events.push_back(ReadEvent(members, typeText, at));
    }
    return outcome;
  }

  // An event of an outcome, of `type`, whose members have been checked.
  Event ReadEvent(const EventMembers& members, std::string_view type, const Place& path) const {
    // Gives none alike for a member that is missing, null or not a string.
    const auto text = [&members](EventMember member) {
      const std::optional<JsonValue>& value = members[member];
      return value && value->IsString() ? std::optional<std::u16string>(value->Utf16Text()) : std::nullopt;
    };
    // The name can be dereferenced because kTypedMembers demands a string for it; the value may be
    // null, and then stays none.
    if (type == "write") return Event::Property(Event::Kind::kWrite, *text(kName), text(kValue));
    if (type == "log") return {Event::Kind::kLog, {}, text(kText), 0, {}};
    if (type == "message") {
      return {Event::Kind::kMessage,
              text(kCaption).value_or(u""),
              text(kText),
              static_cast<LONG>(members[kStyle]->AsSigned()),
              {}};
    }
    if (type == "dialog") return Event::Dialog(text(kName).value_or(u""));
    if (type == "verdict") {
      // The raw number is optional and wins over the boolean: a raw 5 gives a verdict of 5, while
      // true with no raw gives 1.
      const std::optional<JsonValue>& raw = members[kRaw];
      const bool fits = raw && raw->IsInteger() && raw->AsSigned() >= -0x7FFFFFFFLL - 1 &&
                        raw->AsSigned() <= 0x7FFFFFFF;
      return Event::Verdict(fits ? static_cast<LONG>(raw->AsSigned()) : members[kValue]->AsBoolean() ? 1 : 0);
    }
    if (type == "note") return Event::Note(Utf8(text(kText).value_or(u"")));
    Fail({&path, "type"}, "is not an event explore writes");
  }

  Exploration ReadAction(const JsonValue& json, const Place& path) const {
    Exploration exploration;
    const JsonValue action = At(json, path, "action");
    if (!action.IsString() || sim::FindAction(action.Text()) == nullptr) Fail({&path, "action"}, "unknown action");
    exploration.action = action.Text();
    const JsonValue inputs = At(json, path, "inputs");
    const Place inputsAt{&path, "inputs"};
    if (!inputs.IsArray()) Fail(inputsAt, "must be a list");
    std::size_t i = 0;
    for (const JsonValue input : inputs) exploration.inputs.push_back(ReadInput(input, {&inputsAt, nullptr, i++}));
    // This member and the next two must be present, but a value of another type, such as null,
    // counts as none and leaves the field at its default. An empty note is what makes bounded()
    // false.
    if (const JsonValue after = At(json, path, "after"); after.IsString()) exploration.after = after.Text();
    if (const JsonValue space = At(json, path, "space"); space.IsNumber()) exploration.fullCount = space.AsDouble();
    if (const JsonValue bounded = At(json, path, "bounded"); bounded.IsString()) exploration.note = bounded.Text();
    const JsonValue unvaried = At(json, path, "unvaried");
    if (!unvaried.IsArray()) Fail({&path, "unvaried"}, "must be a list");
    // An entry that is not a string still takes its place in the list, as "?".
    for (const JsonValue name : unvaried) exploration.unvaried.push_back(name.IsString() ? name.Text() : "?");
    const JsonValue outcomes = At(json, path, "outcomes");
    const Place outcomesAt{&path, "outcomes"};
    if (!outcomes.IsArray()) Fail(outcomesAt, "must be a list");
    exploration.outcomes.reserve(outcomes.size());
    i = 0;
    for (const JsonValue outcome : outcomes) {
      exploration.outcomes.push_back(ReadOutcome(outcome, {&outcomesAt, nullptr, i++}));
    }
    const JsonValue cases = At(json, path, "cases");
    const Place casesAt{&path, "cases"};
    if (!cases.IsArray()) Fail(casesAt, "must be a list");
    exploration.cases.reserve(cases.size());
    exploration.outcomeOf.reserve(cases.size());
    // Each case's numbers bounded by its inputs' classes, then by the outcomes. An index is compared
    // whole, not as a size_t, which is 32 bits wide on Windows.
    std::vector<std::uint64_t> bounds;
    // With inputs of 3 and 2 classes and 5 outcomes the bounds are 3, 2, 5. The row 2, 0, 4 then
    // gives the case 2, 0 with outcome 4, while 3, 0, 4 is refused at its first number.
    for (const Input& input : exploration.inputs) bounds.push_back(input.classes.size());
    bounds.push_back(exploration.outcomes.size());
    i = 0;
    for (const JsonValue row : cases) {
      const Place place{&casesAt, nullptr, i++};
      if (!row.IsArray() || row.size() != bounds.size()) Fail(place, "must list a class per input and an outcome");
      Case which(bounds.size() - 1);
      std::size_t c = 0;
      // Takes a row's numbers in order, with c as the position. The last number is the outcome and
      // does not advance c, so bounds[c] stays in range only because the row's length was checked
      // first.
      const auto take = [&](std::uint64_t index) {
        if (index >= bounds[c]) {
          Fail(place, c < which.size() ? "names a class the input lacks" : "names an outcome the action lacks");
        }
        if (c < which.size()) {
          which[c++] = static_cast<std::uint8_t>(index);
        } else {
          // Pushed once per row, as the case is below, so outcomeOf and cases stay the same length
          // and share an index.
          exploration.outcomeOf.push_back(static_cast<std::size_t>(index));
        }
      };
      // Explore's rows are packed; any other is read element by element, to name its fault.
      if (const std::uint32_t* numbers = row.PackedNumbers()) {
        for (std::size_t k = 0; k < bounds.size(); ++k) take(numbers[k]);
      } else {
        // Anything but an unsigned number becomes the largest 64-bit value, which no bound admits,
        // so take reports it like an index out of range.
        for (const JsonValue number : row) take(number.IsUnsigned() ? number.AsUnsigned() : ~std::uint64_t{0});
      }
      exploration.cases.push_back(std::move(which));
    }
    return exploration;
  }

 private:
  std::string file_;
};

}  // namespace

std::vector<Exploration> ReadExplorations(const std::string& text, const std::string& file) {
  const JsonView view(file, text);
  const JsonValue document = view.root();
  const Reader reader(file);
  const Place root;
  const JsonValue format = reader.At(document, root, "format");
  // Tested before the actions are read, so that a document of another format is refused for that
  // and not for some member it lacks.
  if (!format.IsNumber() || format.AsDouble() != kJsonFormat) {
    reader.Fail({&root, "format"}, "is not " + std::to_string(kJsonFormat));
  }
  // Optional, unlike the other members of the document: when it is absent or not an unsigned
  // number, every action gets 0.
  std::size_t maxCases = 0;
  if (const std::optional<JsonValue> bound = document.Find("maxCases"); bound && bound->IsUnsigned()) {
    maxCases = static_cast<std::size_t>(bound->AsUnsigned());
  }
  const JsonValue actions = reader.At(document, root, "actions");
  const Place actionsAt{&root, "actions"};
  if (!actions.IsArray()) reader.Fail(actionsAt, "must be a list");
  // Explore writes each action it ran once: an empty list would agree with anything, a second copy be ignored.
  if (actions.empty()) reader.Fail(actionsAt, "holds no action, so nothing would be compared");
  std::vector<Exploration> explorations;
  std::size_t i = 0;
  for (const JsonValue action : actions) {
    const Place at{&actionsAt, nullptr, i++};
    Exploration exploration = reader.ReadAction(action, at);
    // Compares with every action read so far, so that the message can name the place of the first
    // one. The list stays short, since each action must be known to the simulator and none may
    // repeat.
    for (std::size_t first = 0; first < explorations.size(); ++first) {
      if (explorations[first].action == exploration.action) {
        reader.Fail({&at, "action"},
                    exploration.action + " a second time (first at " + Element("actions", first) + ")");
      }
    }
    exploration.maxCases = maxCases;
    explorations.push_back(std::move(exploration));
  }
  return explorations;
}

}  // namespace kvhost

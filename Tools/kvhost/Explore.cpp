/*
 * Runs an action under many combinations of inputs and records which distinct outcomes they lead
 * to. Explore learns the inputs by watching what the runs read: Enumerate lists cases over the
 * inputs known so far, RunCase plays each one through the session, and newly seen names start
 * another round over a larger space. A case is a list of class indices, one per input in the same
 * order, and outcomes are stored once and referred to by index. The second half writes
 * explorations as JSON and reads them back, checking every index and type so that later code can
 * rely on them.
 */
#include "Explore.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "Catalog.h"
#include "Scenario.h"
#include "Session.h"
#include "Text.h"
#include "Trace.h"

namespace {

// The constants the module's rules compare values with, each beside a near
// miss that the rules must not take for it. The constants come from the rules
// themselves: a ticked checkbox, a feature that is not installed, the two
// requests, and the sample condition's words.
constexpr struct {
  // Decides which kind of input gets the pair of values: PropertyClasses takes only the rows whose
  // reader is its own kind.
  InputKind reader;
  const char16_t* constant;
  const char16_t* nearMiss;
} kConstants[] = {
    {InputKind::kProperty, u"true", u"True"},
    {InputKind::kProperty, u"0", u"00"},
    {InputKind::kProperty, u"install", u"Install"},
    {InputKind::kProperty, u"remove", u"Remove"},
    {InputKind::kValue, u"blah", u"Blah"},
    {InputKind::kValue, u"test2", u"test"},
    {InputKind::kValue, u"hello, world", u"hello,world"},
};

// An action that answers from what an earlier action left in the module:
// each of its cases runs that one first, on the same store.
constexpr struct {
  const char* action;
  const char* after;
} kAfter[] = {
    {"KVSuiteExt_Evaluate", "KVSuiteExt_Validate"},
};

// Limits how often Explore starts over with a larger space. It stops sooner at the first round
// that reads no new name.
constexpr std::size_t kMaxRounds = 16;

// These words are the "kind" in the JSON. KindNamed searches them to read a file back, so a
// changed word makes older files unreadable.
const char* KindName(InputKind kind) {
  switch (kind) {
    case InputKind::kProperty:
      return "property";
    case InputKind::kValue:
      return "value";
    case InputKind::kProduct:
      return "product";
    case InputKind::kWindows:
      return "windows";
    case InputKind::kLanguage:
      return "language";
  }
  return "?";
}

bool KindNamed(const std::string& name, InputKind* kind) {
  for (InputKind candidate :
       {InputKind::kProperty, InputKind::kValue, InputKind::kProduct, InputKind::kWindows, InputKind::kLanguage}) {
    if (name == KindName(candidate)) {
      *kind = candidate;
      return true;
    }
  }
  return false;
}

std::vector<InputClass> ProductClasses() {
  std::vector<InputClass> classes;
  // Absent comes first on purpose: class 0 is the resting state that a bounded exploration gives
  // to all inputs it is not varying.
  for (ProductState state : {ProductState::kAbsent, ProductState::kInstalled, ProductState::kAccessDenied}) {
    classes.push_back({std::nullopt, state, 0});
  }
  return classes;
}

// For kinds whose classes are rows of a list elsewhere: only `index` has meaning, and the other
// two members are fillers.
std::vector<InputClass> IndexClasses(std::size_t count) {
  std::vector<InputClass> classes;
  for (std::size_t i = 0; i < count; ++i) classes.push_back({std::nullopt, ProductState::kAbsent, i});
  return classes;
}

const char* AfterOf(const sim::ActionRow& action) {
  for (const auto& row : kAfter) {
    if (std::string(row.action) == action.name) return row.after;
  }
  return nullptr;
}

// What one case found beside its outcome: the names it read and the products it probed.
struct Reads {
  std::vector<std::pair<InputKind, std::u16string>> names;
  std::vector<int> products;
  bool version = false;
  void Note(const std::vector<Event>& events) {
    for (const Event& event : events) {
      if (event.kind == Event::Kind::kRead || event.kind == Event::Kind::kValue) {
        // The kind of the event decides which set of test values the name gets later, so a
        // property and a value are kept apart here.
        names.emplace_back(event.kind == Event::Kind::kRead ? InputKind::kProperty : InputKind::kValue, event.name);
      } else if (event.kind == Event::Kind::kRegistry) {
        // Other registry keys give a negative number and are dropped; they do not become inputs.
        if (const int product = ProductOfKey(event.name); product >= 0) products.push_back(product);
      }
    }
  }
};

// Splits what an action does from what it looks at. Reads and registry probes are left out of the
// outcome, otherwise two cases with the same effect would count as different merely because one of
// them looked further.
bool Observed(Event::Kind kind) {
  switch (kind) {
    case Event::Kind::kWrite:
    case Event::Kind::kLog:
    case Event::Kind::kMessage:
    case Event::Kind::kDialog:
    case Event::Kind::kVerdict:
    case Event::Kind::kNote:
      return true;
    default:
      return false;
  }
}

// Runs one case on a store and a computer made from it alone.
Outcome RunCase(Session& session, const sim::ActionRow& action, const sim::ActionRow* after,
                const std::vector<Input>& inputs, const Case& which, Reads* reads) {
  Computer computer;
  // The session is shared by all cases, so whatever the previous case set or wrote has to go
  // before this one's inputs are stored.
  session.properties().clear();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    const InputClass& chosen = input.classes[which[i]];
    switch (input.kind) {
      case InputKind::kProperty:
      case InputKind::kValue:
        // An absent value leaves no entry at all, while the empty class stores an empty string;
        // the two are separate classes and must stay distinguishable.
        if (chosen.value) session.properties()[Utf16(input.name)] = *chosen.value;
        break;
      case InputKind::kProduct:
        // The cast relies on the name being a product id from the catalogue; Explore takes it from
        // Products(), and Reader refuses names that FindProduct does not know.
        computer.products[static_cast<std::size_t>(FindProduct(input.name))] = chosen.product;
        break;
      case InputKind::kWindows:
        computer.windows = ExploreWindows()[chosen.index];
        break;
      case InputKind::kLanguage:
        computer.language = TableLanguages().begin()[chosen.index].id;
        break;
    }
  }
  session.SetComputer(computer);
  // Taken before both runs, so a version query by the earlier action also marks Windows as an
  // input that matters.
  const unsigned long queries = simulation::VersionQueries();
  // The earlier action's reads count as inputs, because its result can steer the second run, but
  // its events are not part of the outcome. The properties are not cleared in between, so what it
  // writes is still there for the action itself.
  if (after != nullptr) reads->Note(session.Run(*after, HostBehaviour{}).events);
  const ActionRun run = session.Run(action, HostBehaviour{});
  reads->Note(run.events);
  reads->version = simulation::VersionQueries() != queries;
  Outcome outcome;
  outcome.result = run.result;
  for (const Event& event : run.events) {
    if (Observed(event.kind)) outcome.events.push_back(event);
  }
  return outcome;
}

}  // namespace

// Two outcomes are treated as the same when these keys are equal, both here and in MakeTable. A
// new member of Event that should set outcomes apart has to be added to the key as well.
std::u16string OutcomeKey(const Outcome& outcome) {
  // A char16_t holds 16 bits, so the result goes in as two halves: 0x80070057 becomes 0x0057 and
  // then 0x8007. The event number is split the same way.
  std::u16string key(1, static_cast<char16_t>(outcome.result & 0xFFFF));
  key += static_cast<char16_t>(static_cast<unsigned long>(outcome.result) >> 16);
  for (const Event& event : outcome.events) {
    key += static_cast<char16_t>(0x1E00 + static_cast<int>(event.kind));
    key += event.name;
    // A different mark for a missing value keeps it apart from an empty one, as both add no
    // characters of their own.
    key += event.value ? u'\x1f' : u'\x1d';
    key += event.value.value_or(u"");
    key += u'\x1f';
    key += static_cast<char16_t>(event.number & 0xFFFF);
    key += static_cast<char16_t>(static_cast<unsigned long>(event.number) >> 16);
    key.append(event.detail.begin(), event.detail.end());
  }
  return key;
}

namespace {

std::string CountText(double count) {
  char text[32];
  // Whole numbers below 1e15 are exact in a double and are written in full; larger ones are
  // shortened, so 1e20 reads 1.0e+20 and always fits the buffer.
  if (count < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", count);
  } else {
    std::snprintf(text, sizeof text, "%.1e", count);
  }
  return text;
}

}  // namespace

// Classes refer to these rows by position, and the first row is the version used when Windows is
// not being varied. Files store the name instead, so Reader finds the row even if the order
// changes.
const std::vector<VersionRow>& ExploreWindows() {
  static const std::vector<VersionRow> versions = {
      {"10", 10, 0, 19045, "Windows 10"},
      {"xp", 5, 1, 2600, "Windows XP"},
      {"2003", 5, 2, 3790, "Windows Server 2003"},
  };
  return versions;
}

std::vector<InputClass> PropertyClasses(InputKind kind) {
  // Absent and empty lead every list, and absent as class 0 is the base value. With the rows
  // above, a property gets 2 + 4 * 2 = 10 classes and a value 2 + 3 * 2 = 8, well below the 32
  // that a table cell can hold.
  std::vector<InputClass> classes = {{std::nullopt, ProductState::kAbsent, 0}, {u"", ProductState::kAbsent, 0}};
  for (const auto& row : kConstants) {
    if (row.reader != kind) continue;
    classes.push_back({std::u16string(row.constant), ProductState::kAbsent, 0});
    classes.push_back({std::u16string(row.nearMiss), ProductState::kAbsent, 0});
  }
  return classes;
}

// The text must be unique within one input, since tables show it and, for products, Windows and
// languages, the JSON stores it as the class itself.
std::string ClassLabel(const Input& input, std::size_t which) {
  const InputClass& chosen = input.classes[which];
  switch (input.kind) {
    case InputKind::kProperty:
    case InputKind::kValue:
      return chosen.value ? Quoted(*chosen.value) : "absent";
    case InputKind::kProduct:
      return ProductStateName(chosen.product);
    case InputKind::kWindows:
      return ExploreWindows()[chosen.index].name;
    case InputKind::kLanguage:
      return TableLanguages().begin()[chosen.index].name;
  }
  return "?";
}

Json ClassJson(const Input& input, std::size_t which) {
  const InputClass& chosen = input.classes[which];
  // Properties and values keep their raw form, so that absent and empty remain distinct when the
  // file is read back.
  if (input.kind == InputKind::kProperty || input.kind == InputKind::kValue) return ValueJson(chosen.value);
  return ClassLabel(input, which);
}

Json OutcomeJson(const Outcome& outcome) {
  Json events = Json::array();
  for (const Event& event : outcome.events) events.push_back(EventJson(event));
  return {{"result", ResultName(outcome.result)}, {"events", std::move(events)}};
}

// Lists either the full product of classes or, if that exceeds maxCases, a base case plus
// variations of one input and, where they fit, of two. Three inputs of 10 classes make 1000 cases.
// With a bound of 500 the plan is 1 base, 27 single and 243 pair cases, 271 in all; with a bound
// of 200 only the first 28 remain. Every input needs at least one class.
std::vector<Case> Enumerate(const std::vector<Input>& inputs, std::size_t maxCases, double* fullCount,
                            std::string* note) {
  // A double because the product soon outgrows 64 bits: twenty inputs of 10 classes make 1e20.
  double full = 1;
  for (const Input& input : inputs) full *= static_cast<double>(input.classes.size());
  *fullCount = full;
  note->clear();
  std::vector<Case> cases;
  if (full <= static_cast<double>(maxCases)) {
    // Counts like an odometer. Inputs of 2 and 3 classes give 00, 01, 02, 10, 11, 12. When a
    // position reaches its class count it returns to 0 and the one before it advances; once the
    // first wraps too, i is 0 and the list is complete. With no inputs this yields one empty case.
    Case current(inputs.size(), 0);
    for (;;) {
      cases.push_back(current);
      // The last input changes fastest, so the cases come in the inputs' order.
      std::size_t i = inputs.size();
      while (i > 0 && ++current[i - 1] == inputs[i - 1].classes.size()) current[--i] = 0;
      if (i == 0) return cases;
    }
  }
  const Case base(inputs.size(), 0);
  cases.push_back(base);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Starts at 1 because class 0 in this place would be the base case again.
    for (std::uint8_t a = 1; a < inputs[i].classes.size(); ++a) {
      Case single = base;
      single[i] = a;
      cases.push_back(single);
    }
  }
  // The pairs are counted before they are built, so a space too large for them costs no memory.
  // Two inputs of 10 and 8 classes contribute 9 * 7 = 63, as pairs that include a class 0 are
  // already among the single cases.
  double pairs = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (std::size_t j = i + 1; j < inputs.size(); ++j) {
      pairs += static_cast<double>((inputs[i].classes.size() - 1) * (inputs[j].classes.size() - 1));
    }
  }
  const std::string space = std::to_string(inputs.size()) + " inputs make " + CountText(full) +
                            " cases, more than the bound of " + std::to_string(maxCases) + " (--max-cases): ";
  if (static_cast<double>(cases.size()) + pairs > static_cast<double>(maxCases)) {
    *note = space + "explored each input alone over all its classes, the others at their first class";
    return cases;
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (std::size_t j = i + 1; j < inputs.size(); ++j) {
      for (std::uint8_t a = 1; a < inputs[i].classes.size(); ++a) {
        for (std::uint8_t b = 1; b < inputs[j].classes.size(); ++b) {
          Case pair = base;
          pair[i] = a;
          pair[j] = b;
          cases.push_back(pair);
        }
      }
    }
  }
  *note = space + "explored " + std::to_string(cases.size()) +
          ", each input alone and every pair of inputs over all their classes, the others at their first class";
  return cases;
}

// Without `space` the inputs are discovered; with it they are fixed, and names read beyond them
// are only reported as unvaried. Comparing a new run with an old one needs the second form, since
// class indices match only over identical inputs.
Exploration Explore(Session& session, const sim::ActionRow& action, const ExploreOptions& options,
                    const std::vector<Input>* space) {
  const char* afterName = AfterOf(action);
  const sim::ActionRow* after = afterName != nullptr ? sim::FindAction(afterName) : nullptr;
  std::vector<Input> properties;
  std::vector<bool> probed(kProductCount, false);
  bool version = false;
  const Input windows{InputKind::kWindows, "Windows", IndexClasses(ExploreWindows().size())};
  // The language is an input from the start and does not depend on what was read. Without
  // allLanguages it has a single class, the first row, and so adds no cases.
  const Input language{InputKind::kLanguage, "language",
                       IndexClasses(options.allLanguages ? TableLanguages().count : 1)};

  Exploration exploration;
  exploration.action = action.name;
  exploration.after = afterName != nullptr ? afterName : "";
  exploration.maxCases = options.maxCases;
  // Each round runs its whole space afresh, because a new value can open a branch that reads more
  // names: one property set to "true" may lead to a second that was never touched before. The last
  // round's cases therefore cover all its inputs together.
  for (std::size_t round = 0; round < kMaxRounds; ++round) {
    if (space != nullptr) {
      exploration.inputs = *space;
    } else {
      // The order is fixed: properties and values as discovered, products in catalogue order, then
      // Windows and the language. Cases and tables follow it, so repeated runs can be compared.
      exploration.inputs = properties;
      for (std::size_t p = 0; p < kProductCount; ++p) {
        if (probed[p]) exploration.inputs.push_back({InputKind::kProduct, Products().begin()[p].id, ProductClasses()});
      }
      if (version) exploration.inputs.push_back(windows);
      exploration.inputs.push_back(language);
    }
    exploration.cases = Enumerate(exploration.inputs, options.maxCases, &exploration.fullCount, &exploration.note);
    // Outcome numbers and unvaried names belong to one round; leftovers from the smaller space
    // would make outcomeOf point at the wrong entries.
    exploration.outcomes.clear();
    exploration.outcomeOf.clear();
    exploration.unvaried.clear();
    std::map<std::u16string, std::size_t> seen;
    // One set for names of every kind. A name read both as a property and as a value becomes one
    // input, of the kind seen first.
    std::set<std::u16string> known;
    for (const Input& input : exploration.inputs) known.insert(Utf16(input.name));
    bool grew = false;
    for (const Case& which : exploration.cases) {
      Reads reads;
      const Outcome outcome = RunCase(session, action, after, exploration.inputs, which, &reads);
      // A new key gets the index at which the outcome is about to be pushed; a known key returns
      // its earlier index. Both cases end in outcomeOf, which stays parallel to the cases.
      const auto [at, added] = seen.emplace(OutcomeKey(outcome), exploration.outcomes.size());
      if (added) exploration.outcomes.push_back(outcome);
      exploration.outcomeOf.push_back(at->second);
      for (const auto& [kind, name] : reads.names) {
        if (!known.insert(name).second) continue;
        if (space != nullptr) {
          exploration.unvaried.push_back(Utf8(name));
          continue;
        }
        // Goes into `properties`, not into exploration.inputs: the cases of this round are still
        // being run and need one class per input. The next round picks it up.
        properties.push_back({kind, Utf8(name), PropertyClasses(kind)});
        grew = true;
      }
      for (int product : reads.products) {
        const std::string name = Products().begin()[product].id;
        if (!known.insert(Utf16(name)).second) continue;
        if (space != nullptr) {
          exploration.unvaried.push_back(name);
          continue;
        }
        probed[static_cast<std::size_t>(product)] = true;
        grew = true;
      }
      // The version query carries no name, so the input's own name, "Windows", stands for it in
      // the set and stops it from being added twice.
      if (reads.version && !known.count(u"Windows")) {
        known.insert(u"Windows");
        if (space != nullptr) {
          exploration.unvaried.push_back("Windows");
        } else {
          version = true;
          grew = true;
        }
      }
    }
    // Nothing new was read, so the space is complete. A given space never sets `grew` and leaves
    // here after one round.
    if (!grew) break;
  }
  return exploration;
}

// `tables`, when given, must run parallel to the explorations. Without cases each action still
// gets an empty "cases" list, which ExplorationsText replaces.
Json ExplorationsJson(const std::vector<Exploration>& explorations, const ExploreOptions& options,
                      const std::vector<Json>* tables, bool withCases) {
  Json document = {{"format", kJsonFormat}, {"maxCases", options.maxCases}, {"allLanguages", options.allLanguages}};
  Json actions = Json::array();
  for (std::size_t e = 0; e < explorations.size(); ++e) {
    const Exploration& exploration = explorations[e];
    Json inputs = Json::array();
    for (const Input& input : exploration.inputs) {
      Json classes = Json::array();
      for (std::size_t c = 0; c < input.classes.size(); ++c) classes.push_back(ClassJson(input, c));
      inputs.push_back({{"kind", KindName(input.kind)}, {"name", input.name}, {"classes", std::move(classes)}});
    }
    Json cases = Json::array();
    for (std::size_t i = 0; withCases && i < exploration.cases.size(); ++i) {
      Json row = Json::array();
      for (std::uint8_t c : exploration.cases[i]) row.push_back(c);
      // A row is the class indices followed by the outcome index: with two inputs, [1,0,3] means
      // class 1, class 0 and outcome 3. ReadAction expects exactly this length.
      row.push_back(exploration.outcomeOf[i]);
      cases.push_back(std::move(row));
    }
    Json action = {{"action", exploration.action}, {"inputs", std::move(inputs)}};
    action["after"] = exploration.after.empty() ? Json(nullptr) : Json(exploration.after);
    // A count too large for a double to hold exactly stays a double.
    if (exploration.fullCount < 9e15) {
      action["space"] = static_cast<std::uint64_t>(exploration.fullCount);
    } else {
      action["space"] = exploration.fullCount;
    }
    action["bounded"] = exploration.bounded() ? Json(exploration.note) : Json(nullptr);
    action["unvaried"] = exploration.unvaried;
    if (tables != nullptr) action["table"] = (*tables)[e];
    Json outcomes = Json::array();
    for (const Outcome& outcome : exploration.outcomes) outcomes.push_back(OutcomeJson(outcome));
    action["outcomes"] = std::move(outcomes);
    action["cases"] = std::move(cases);
    actions.push_back(std::move(action));
  }
  document["actions"] = std::move(actions);
  return document;
}

// An indented dump would put every number of every case on a line of its own. The cases are
// therefore formatted by hand and put in afterwards in place of a marker string, which leaves the
// document valid JSON.
std::string ExplorationsText(const std::vector<Exploration>& explorations, const ExploreOptions& options,
                             const std::vector<Json>* tables) {
  // Each action's cases stand in as a mark and are written one to a line after.
  Json document = ExplorationsJson(explorations, options, tables, /*withCases=*/false);
  std::vector<std::string> cases;
  for (std::size_t e = 0; e < explorations.size(); ++e) {
    const Exploration& exploration = explorations[e];
    std::string text = "[";
    for (std::size_t i = 0; i < exploration.cases.size(); ++i) {
      text += i == 0 ? "\n        [" : ",\n        [";
      for (std::uint8_t c : exploration.cases[i]) text += std::to_string(c) + ",";
      text += std::to_string(exploration.outcomeOf[i]) + "]";
    }
    cases.push_back(text + (exploration.cases.empty() ? "]" : "\n      ]"));
    document["actions"][e]["cases"] = "\x01" + std::to_string(e);
  }
  std::string text = document.dump(2) + "\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The quotes are part of the mark, so mark 1 is not found in mark 10, and replacing them turns
    // the string into an array.
    const std::string mark = "\"\\u0001" + std::to_string(i) + "\"";
    const std::size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), cases[i]);
  }
  return text;
}

namespace {

// Explore's JSON, read back with each fault named by its place.
class Reader {
 public:
  explicit Reader(const std::string& file) : file_(file) {}

  // Returns a reference into the caller's document, which has to outlive it. The path is used only
  // for the message if the key is missing.
  const Json& At(const Json& object, const std::string& path, const char* key) const {
    if (!object.is_object() || !object.contains(key)) Fail(path, std::string("lacks \"") + key + "\"");
    return object.at(key);
  }
  // Never returns, so the code after a failed check can use the value as already verified.
  [[noreturn]] void Fail(const std::string& path, const std::string& why) const {
    throw InputError(file_ + ": " + (path.empty() ? std::string("the document") : path) + ": " + why +
                     " (not the JSON of kvhost explore)");
  }

  Input ReadInput(const Json& json, const std::string& path) const {
    Input input;
    const Json& kind = At(json, path, "kind");
    // The kind is read first because ReadClass chooses its checks by it.
    if (!kind.is_string() || !KindNamed(kind.get<std::string>(), &input.kind))
      Fail(Member(path, "kind"), "unknown kind");
    const Json& name = At(json, path, "name");
    if (!name.is_string()) Fail(Member(path, "name"), "must be a string");
    input.name = name.get<std::string>();
    const Json& classes = At(json, path, "classes");
    // Table cells keep one bit per class in 32 bits, so more classes could not be shown; an input
    // with none would leave its cases nothing to choose.
    if (!classes.is_array() || classes.empty() || classes.size() > 32)
      Fail(Member(path, "classes"), "must be a list of 1 to 32 classes");
    for (std::size_t c = 0; c < classes.size(); ++c)
      input.classes.push_back(ReadClass(input, classes[c], Element(Member(path, "classes"), c)));
    return input;
  }

  // Turns a class back into what ClassJson wrote it from. Windows versions and languages are
  // looked up by name, and their current position becomes the index.
  InputClass ReadClass(const Input& input, const Json& json, const std::string& path) const {
    InputClass chosen;
    switch (input.kind) {
      case InputKind::kProperty:
      case InputKind::kValue:
        if (!json.is_null() && !json.is_string()) Fail(path, "must be a string or null");
        if (json.is_string()) chosen.value = Utf16(json.get<std::string>());
        return chosen;
      case InputKind::kProduct:
        // Checked here so that RunCase can later use FindProduct's result as an array index.
        if (FindProduct(input.name) < 0) Fail(path, "unknown product \"" + input.name + "\"");
        if (!json.is_string() || !ParseProductState(json.get<std::string>(), &chosen.product))
          Fail(path, "unknown product state");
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
    if (!ParseResult(result.get<std::string>(), &outcome.result)) Fail(Member(path, "result"), "is not a result");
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
      // Looks up the members that this type of event must have. A type without a row passes here
      // and is either accepted or refused by ReadEvent.
      for (const auto& row : kMembers) {
        if (type != row.event) continue;
        const Json& value = At(event, at, row.member);
        // A style has to fit a signed 32-bit LONG. The extra test for unsigned numbers is needed
        // because 18446744073709551615 read as a signed 64-bit value is -1 and would pass the
        // first two.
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
    // Gives nothing for a member that is missing or null, so both come out as an absent value.
    const auto text = [&json](const char* key) {
      const Json& value = json.contains(key) ? json[key] : Json(nullptr);
      return value.is_string() ? std::optional<std::u16string>(Utf16(value.get<std::string>())) : std::nullopt;
    };
    const std::string type = json["type"].get<std::string>();
    // The name can be dereferenced without a test because ReadOutcome has already required it to
    // be a string.
    if (type == "write") return Event::Property(Event::Kind::kWrite, *text("name"), text("value"));
    if (type == "log") return {Event::Kind::kLog, {}, text("text"), 0, {}};
    if (type == "message") {
      return {Event::Kind::kMessage, text("caption").value_or(u""), text("text"), json["style"].get<LONG>(), {}};
    }
    if (type == "dialog") return Event::Dialog(text("name").value_or(u""));
    if (type == "verdict") {
      const Json& raw = json.contains("raw") ? json["raw"] : Json(nullptr);
      // The raw number is preferred because it says more than the boolean: a verdict of 2 stays 2,
      // while value true alone becomes 1.
      const bool fits = raw.is_number_integer() && raw.get<std::int64_t>() >= -0x7FFFFFFFLL - 1 &&
                        raw.get<std::int64_t>() <= 0x7FFFFFFF;
      return Event::Verdict(fits ? raw.get<LONG>() : json["value"].get<bool>() ? 1 : 0);
    }
    if (type == "note") return Event::Note(Utf8(text("text").value_or(u"")));
    Fail(Member(path, "type"), "is not an event explore writes");
  }

  // Inputs and outcomes are read before the cases, whose numbers are indices into both and are
  // checked against their sizes.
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
    // The key must exist, but null is accepted and leaves `after` empty, which is how an action
    // without an earlier one is written.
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
        // Negative numbers are not of the unsigned type and fail at once. As an input has at most
        // 32 classes, an index that passes also fits the uint8_t below.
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
  // The format number is checked before anything else is read, so a file of another format gets
  // this message and not one about some missing member.
  if (format != kJsonFormat) reader.Fail("format", "is not " + std::to_string(kJsonFormat));
  // Optional in the file: if it is missing or not an unsigned number, each exploration gets 0.
  std::size_t maxCases = 0;
  if (document.contains("maxCases") && document["maxCases"].is_number_unsigned()) {
    maxCases = document["maxCases"].get<std::size_t>();
  }
  const Json& actions = reader.At(document, "", "actions");
  if (!actions.is_array()) reader.Fail("actions", "must be a list");
  std::vector<Exploration> explorations;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    explorations.push_back(reader.ReadAction(actions[i], Element("actions", i)));
    explorations.back().maxCases = maxCases;
  }
  return explorations;
}

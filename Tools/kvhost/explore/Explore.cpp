#include "Explore.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Catalog.h"
#include "Errors.h"
#include "Names.h"
#include "Session.h"
#include "Text.h"

namespace kvhost {

namespace {

// The constants the module's rules compare values with, each beside a near
// miss that the rules must not take for it. The constants come from the rules
// themselves: a ticked checkbox, a feature that is not installed, the two
// requests, and the sample condition's words.
constexpr struct {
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

// Absent stands first, which makes it the state a bounded exploration leaves a product in while it
// varies others.
std::vector<InputClass> ProductClasses() {
  std::vector<InputClass> classes;
  for (ProductState state : {ProductState::kAbsent, ProductState::kInstalled, ProductState::kAccessDenied}) {
    classes.push_back({std::nullopt, state, 0});
  }
  return classes;
}

// The index is all that matters in these classes. The kind of the input decides which table it
// points into: ExploreWindows() or TableLanguages().
std::vector<InputClass> IndexClasses(std::size_t count) {
  std::vector<InputClass> classes;
  for (std::size_t i = 0; i < count; ++i) classes.push_back({std::nullopt, ProductState::kAbsent, i});
  return classes;
}

// Names hashed, and compared as bytes.
struct NameHash {
  std::size_t operator()(const std::u16string& name) const { return std::hash<std::u16string>{}(name); }
};
struct NameEqual {
  bool operator()(const std::u16string& a, const std::u16string& b) const { return SameText(a, b); }
};
using NameSet = std::unordered_set<std::u16string, NameHash, NameEqual>;

// The inputs as a case sets them up, resolved once for all the cases: each
// property's slot in the store, each product's index, and per slot of the
// store the input it is (kNoInput: a property the module wrote).
constexpr std::size_t kNoInput = ~std::size_t{0};
struct Prepared {
  std::vector<Properties::Slot> slot;
  std::vector<std::size_t> product;
  std::vector<std::size_t> inputOfSlot;
};

// Empties the store and names the inputs' properties in it.
Prepared Prepare(const std::vector<Input>& inputs, Properties* store) {
  Prepared prepared;
  store->clear();
  for (const Input& input : inputs) {
    const bool property = input.kind == InputKind::kProperty || input.kind == InputKind::kValue;
    prepared.slot.push_back(property ? store->Intern(Utf16(input.name)) : Properties::kNoSlot);
    prepared.product.push_back(input.kind == InputKind::kProduct ? FindProduct(input.name).value() : 0);
  }
  prepared.inputOfSlot.assign(store->slots(), kNoInput);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (prepared.slot[i] != Properties::kNoSlot) prepared.inputOfSlot[prepared.slot[i]] = i;
  }
  return prepared;
}

// What one case did: the earlier action's run and the action's, their
// buffers kept from case to case; and whether it asked for the version.
struct CaseRun {
  bool version = false;
  Computer computer;  // the inputs' products, version and language; the rest as a computer has them
  ActionRun before;
  ActionRun run;
  bool started = false;  // a case ran: the store and the computer hold `last`
  Case last;
  std::vector<unsigned char> dirty;  // per input, set up again in this case (bytes: read and set once per input)
};

bool IsRead(Event::Kind kind) {
  return kind == Event::Kind::kRead || kind == Event::Kind::kValue || kind == Event::Kind::kRegistry;
}

// What a case read, in the order it read it (the earlier action's reads
// first), each passed to `visit` unless the last case read the same at the
// same place: a case reads much what the last one read, which was looked at then.
class Reads {
 public:
  template <typename Visit>
  void Each(const CaseRun& run, Visit visit) {
    std::size_t at = 0;
    for (const ActionRun* part : {&run.before, &run.run}) {
      for (const Event& event : part->events) {
        if (!IsRead(event.kind)) continue;
        if (at < last_.size() && last_[at].kind == event.kind && SameText(last_[at].name, event.name)) {
          ++at;
          continue;
        }
        visit(event);
        if (at == last_.size()) last_.push_back(Event{event.kind, {}, std::nullopt, 0, {}});
        last_[at].kind = event.kind;
        last_[at].name = event.name;
        ++at;
      }
    }
  }

 private:
  std::vector<Event> last_;  // kinds and names only
};

// Runs one case on a store and a computer made from it alone. Cases come one
// after the other and each differs from the last in a few inputs: the store
// and the computer are set up again where they change. The first case starts
// from an empty store; each later one takes back what the last case wrote
// (under other names gone, an input's set anew), and sets each input whose
// class changed.
void RunCase(Session& session, const sim::ActionRow& action, const sim::ActionRow* after,
             const std::vector<Input>& inputs, const Prepared& prepared, const Case& which, CaseRun* into) {
  Properties& properties = session.properties();
  const bool first = !into->started;
  into->dirty.assign(inputs.size(), first ? 1 : 0);
  for (const ActionRun* last : {&into->before, &into->run}) {
    for (const PropertyJournal::Entry& written : last->written) {
      const std::size_t input = written.slot < prepared.inputOfSlot.size() ? prepared.inputOfSlot[written.slot]
                                                                           : kNoInput;
      if (input == kNoInput) {
        properties.Erase(written.slot);
      } else {
        into->dirty[input] = 1;
      }
    }
  }
  bool computerChanged = first;
  Computer& computer = into->computer;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (into->dirty[i] == 0 && which[i] == into->last[i]) continue;
    const InputClass& chosen = inputs[i].classes[which[i]];
    switch (inputs[i].kind) {
      case InputKind::kProperty:
      case InputKind::kValue:
        if (chosen.value) {
          properties.Set(prepared.slot[i], *chosen.value);
        } else {
          properties.Erase(prepared.slot[i]);
        }
        continue;
      case InputKind::kProduct:
        computer.products[prepared.product[i]] = chosen.product;
        break;
      case InputKind::kWindows:
        computer.windows = ExploreWindows()[chosen.index];
        break;
      case InputKind::kLanguage:
        computer.language = TableLanguages().begin()[chosen.index].id;
        break;
    }
    computerChanged = true;
  }
  into->started = true;
  into->last = which;
  if (computerChanged) session.SetComputer(computer);
  const unsigned long queries = simulation::VersionQueries();
  if (after != nullptr) session.Run(*after, HostBehaviour{}, &into->before);
  session.Run(action, HostBehaviour{}, &into->run);
  into->version = simulation::VersionQueries() != queries;
}

// The distinct outcomes of an exploration, each found again by its hash. An
// outcome is what a run did that can be observed, and its result; it is
// copied out of the run only the first time it occurs.
class Outcomes {
 public:
  explicit Outcomes(std::vector<Outcome>* outcomes) : outcomes_(outcomes) {}
  // The index of an outcome equal to the run's, added if there is none. A
  // run that repeated the last run's events with its result has its outcome.
  std::size_t IndexOf(const ActionRun& run) {
    if (run.repeated && ran_ && run.result == lastRunResult_) return last_ = lastRun_;
    lastRun_ = Intern(run.result, run.events);
    lastRunResult_ = run.result;
    ran_ = true;
    return lastRun_;
  }
  // The same for an outcome kept from an earlier round, which stays where it
  // is for the round: each is found once, however many cases share it.
  std::size_t IndexOf(const Outcome& kept) {
    const auto [at, added] = kept_.try_emplace(&kept, 0);
    if (added) at->second = Intern(kept.result, kept.events);
    return last_ = at->second;
  }

 private:
  std::size_t Intern(HRESULT result, const std::vector<Event>& events) {
    // Neighbouring cases often do the same.
    if (last_ < outcomes_->size() && Same((*outcomes_)[last_], result, events)) return last_;
    const std::size_t hash = OutcomeHash(result, events);
    const auto [first, last] = index_.equal_range(hash);
    for (auto at = first; at != last; ++at) {
      if (Same((*outcomes_)[at->second], result, events)) return last_ = at->second;
    }
    index_.emplace(hash, outcomes_->size());
    Outcome outcome;
    outcome.result = result;
    for (const Event& event : events) {
      if (Event::Observed(event.kind)) outcome.events.push_back(event);
    }
    outcomes_->push_back(std::move(outcome));
    return last_ = outcomes_->size() - 1;
  }

  static bool Same(const Outcome& outcome, HRESULT result, const std::vector<Event>& events) {
    if (outcome.result != result) return false;
    std::size_t i = 0;
    for (const Event& event : events) {
      if (!Event::Observed(event.kind)) continue;
      if (i == outcome.events.size() || outcome.events[i] != event) return false;
      ++i;
    }
    return i == outcome.events.size();
  }

  std::vector<Outcome>* outcomes_;
  std::unordered_multimap<std::size_t, std::size_t> index_;
  std::unordered_map<const Outcome*, std::size_t> kept_;  // kept outcomes found, and their indexes
  std::size_t last_ = 0;                                  // the outcome of the last case
  bool ran_ = false;                                      // a run's outcome was found: lastRun_ is that of the last run
  std::size_t lastRun_ = 0;
  HRESULT lastRunResult_ = S_OK;
};

// Whether an input at its first class sets up what a case had while it was
// no input: a property not set, a product absent, the Windows version that
// the computer has by default.
bool FirstClassIsUnset(const Input& input) {
  const InputClass& first = input.classes.front();
  switch (input.kind) {
    case InputKind::kProperty:
    case InputKind::kValue:
      return !first.value;
    case InputKind::kProduct:
      return first.product == ProductState::kAbsent;
    case InputKind::kWindows: {
      const VersionRow& row = ExploreWindows()[first.index];
      const VersionRow unset = Computer{}.windows;
      return row.major == unset.major && row.minor == unset.minor;
    }
    case InputKind::kLanguage:
      return TableLanguages().begin()[first.index].id == Computer{}.language;
  }
  return false;
}

// The last round's cases and what each did. A case of the next round whose
// new inputs all stand at a first class that sets up nothing is a case of
// the last round: its outcome is known, and the case is not run again.
class EarlierRound {
 public:
  // Takes over what the round found, which the next round makes anew.
  void Keep(Exploration* exploration) {
    kept_.inputs = std::move(exploration->inputs);
    kept_.note = exploration->note;
    kept_.cases = std::move(exploration->cases);
    kept_.outcomes = std::move(exploration->outcomes);
    kept_.outcomeOf = std::move(exploration->outcomeOf);
    from_ = &kept_;
  }
  // An exploration of the same action and module, over inputs that the
  // coming space holds.
  void Use(const Exploration& exploration) { from_ = &exploration; }
  // Readies the mapping into the next round's inputs; false when no case of
  // it can be one of the last round's.
  bool Map(const std::vector<Input>& inputs) {
    usable_ = false;
    if (from_ == nullptr) return false;
    const std::vector<Input>& before = from_->inputs;
    placeOf_.assign(before.size(), 0);
    std::vector<bool> earlier(inputs.size(), false);
    for (std::size_t j = 0; j < before.size(); ++j) {
      std::size_t i = 0;
      while (i < inputs.size() && !(inputs[i] == before[j])) ++i;
      if (i == inputs.size()) return false;
      placeOf_[j] = i;
      earlier[i] = true;
    }
    added_.clear();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (earlier[i]) continue;
      if (!FirstClassIsUnset(inputs[i])) return false;
      added_.push_back(i);
    }
    // Every combination in Enumerate's order: a case's index follows from its classes.
    stride_.assign(before.size(), 1);
    for (std::size_t j = before.size(); j-- > 1;) stride_[j - 1] = stride_[j] * before[j].classes.size();
    byCase_.clear();
    if (from_->bounded()) {
      const std::vector<Case>& cases = from_->cases;
      for (std::size_t c = 0; c < cases.size(); ++c) byCase_.emplace(std::string(cases[c].begin(), cases[c].end()), c);
    }
    usable_ = true;
    return true;
  }
  // The last round's outcome of the case, or null: the case is to be run.
  const Outcome* OutcomeOf(const Case& which) {
    if (!usable_) return nullptr;
    for (std::size_t i : added_) {
      if (which[i] != 0) return nullptr;
    }
    const std::size_t inputs = from_->inputs.size();
    std::size_t index = 0;
    if (!from_->bounded()) {
      for (std::size_t j = 0; j < inputs; ++j) index += which[placeOf_[j]] * stride_[j];
    } else {
      key_.clear();
      for (std::size_t j = 0; j < inputs; ++j) key_.push_back(static_cast<char>(which[placeOf_[j]]));
      const auto found = byCase_.find(key_);
      if (found == byCase_.end()) return nullptr;
      index = found->second;
    }
    return index < from_->outcomeOf.size() ? &from_->outcomes[from_->outcomeOf[index]] : nullptr;
  }

 private:
  const Exploration* from_ = nullptr;
  Exploration kept_;  // the last round's, when it is kept here
  bool usable_ = false;
  std::vector<std::size_t> placeOf_;  // per earlier input, its place among the next round's
  std::vector<std::size_t> added_;    // the places of the inputs the next round adds
  std::vector<std::size_t> stride_;
  std::unordered_map<std::string, std::size_t> byCase_;  // a bounded round's cases, by their classes
  std::string key_;
};

}  // namespace

const char* AfterOf(const sim::ActionRow& action) {
  for (const auto& row : kAfter) {
    // Compared as a string, since == on the two pointers would compare addresses.
    if (std::string(row.action) == action.name) return row.after;
  }
  return nullptr;
}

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

// Takes its spelling from KindName, so the two cannot disagree. A new kind must also be added to
// this list to be found.
std::optional<InputKind> KindNamed(const std::string& name) {
  for (InputKind candidate :
       {InputKind::kProperty, InputKind::kValue, InputKind::kProduct, InputKind::kWindows, InputKind::kLanguage}) {
    if (name == KindName(candidate)) return candidate;
  }
  return std::nullopt;
}

// Packs an outcome into one string, so that a map can find equal ones. Numbers go in as two 16-bit
// halves, the low one first: 0x80070005 gives 0x0005, then 0x8007.
std::u16string OutcomeKey(const Outcome& outcome) {
  std::u16string key(1, static_cast<char16_t>(outcome.result & 0xFFFF));
  key += static_cast<char16_t>(static_cast<unsigned long>(outcome.result) >> 16);
  for (const Event& event : outcome.events) {
    key += static_cast<char16_t>(0x1E00 + static_cast<int>(event.kind));
    key += event.name;
    // Different marks tell an empty value from a missing one, since neither adds any characters of
    // its own.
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

// A text folded into `hash` by its size and its first and last 16 bytes: an
// outcome is hashed after every case, and outcomes that differ only within
// long texts of the same size are told apart by comparing them.
std::uint64_t Fold(std::uint64_t hash, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  hash = (hash ^ size) * 0x100000001b3ull;
  std::uint64_t words[4] = {0, 0, 0, 0};
  if (size >= 32) {
    std::memcpy(words, bytes, 16);
    std::memcpy(words + 2, bytes + size - 16, 16);
  } else if (size > 0) {
    std::memcpy(words, bytes, size);
  }
  for (const std::uint64_t word : words) {
    hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
    hash ^= hash >> 29;
  }
  return hash;
}

}  // namespace

std::size_t OutcomeHash(HRESULT result, const std::vector<Event>& events) {
  std::uint64_t hash = static_cast<unsigned long>(result);
  for (const Event& event : events) {
    if (!Event::Observed(event.kind)) continue;
    hash = Fold(hash, event.name.data(), event.name.size() * sizeof(char16_t));
    const std::uint64_t shape = static_cast<std::uint64_t>(event.kind) << 33 |
                                static_cast<std::uint64_t>(event.value.has_value()) << 32 |
                                static_cast<std::uint32_t>(event.number);
    hash = (hash ^ shape) * 0x9e3779b97f4a7c15ull;
    if (event.value) hash = Fold(hash, event.value->data(), event.value->size() * sizeof(char16_t));
    if (!event.detail.empty()) hash = Fold(hash, event.detail.data(), event.detail.size());
  }
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

std::size_t OutcomeHash(const Outcome& outcome) { return OutcomeHash(outcome.result, outcome.events); }

std::size_t OutcomeTextHash(const std::u16string& text) {
  const std::uint64_t hash = Fold(0, text.data(), text.size() * sizeof(char16_t));
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

std::size_t OutcomeIndex::IndexOf(Outcome&& outcome) {
  const std::size_t hash = OutcomeHash(outcome);
  const auto [first, last] = index_.equal_range(hash);
  for (auto at = first; at != last; ++at) {
    if ((*outcomes_)[at->second] == outcome) return at->second;
  }
  index_.emplace(hash, outcomes_->size());
  outcomes_->push_back(std::move(outcome));
  return outcomes_->size() - 1;
}

namespace {

// Below 1e15 a double holds whole numbers exactly and prints in full; above that two digits are
// enough, as in 2.0e+18.
std::string CountText(double count) {
  char text[32];
  if (count < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", count);
  } else {
    std::snprintf(text, sizeof text, "%.1e", count);
  }
  return text;
}

}  // namespace

// The index of a Windows class counts in this order, so "10" at index 0 is the version used while
// a bounded exploration varies other inputs.
const std::vector<VersionRow>& ExploreWindows() {
  // Rows of the catalog, so that each name a table prints is one --windows takes.
  static const std::vector<VersionRow> versions = {
      *FindWindowsVersion("10"),
      *FindWindowsVersion("xp"),
      *FindWindowsVersion("2003"),
  };
  return versions;
}

// Absent comes first, as the base class, then the empty string, then each constant of this kind
// with its near miss. Four constants make 2 + 8 = 10 classes for a property, and three make 8 for
// a value.
std::vector<InputClass> PropertyClasses(InputKind kind) {
  std::vector<InputClass> classes = {{std::nullopt, ProductState::kAbsent, 0}, {u"", ProductState::kAbsent, 0}};
  for (const auto& row : kConstants) {
    if (row.reader != kind) continue;
    classes.push_back({std::u16string(row.constant), ProductState::kAbsent, 0});
    classes.push_back({std::u16string(row.nearMiss), ProductState::kAbsent, 0});
  }
  return classes;
}

bool IsNearMiss(InputKind kind, const std::u16string& value) {
  for (const auto& row : kConstants) {
    if (row.reader == kind && value == row.nearMiss) return true;
  }
  return false;
}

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

// Takes the fullest plan that fits the bound: every combination, else single inputs and pairs,
// else single inputs, which is used whatever its size. The note stays empty only for the first
// plan, while `fullCount` is set for all three.
std::vector<Case> Enumerate(const std::vector<Input>& inputs, std::size_t maxCases, double* fullCount,
                            std::string* note) {
  // A double, because the product of many class counts could overflow an integer. Without inputs
  // it stays 1, for the one empty case.
  double full = 1;
  for (const Input& input : inputs) full *= static_cast<double>(input.classes.size());
  *fullCount = full;
  note->clear();
  std::vector<Case> cases;
  if (full <= static_cast<double>(maxCases)) {
    // Counts like an odometer: with 2 and 3 classes the cases are 00, 01, 02, 10, 11, 12. A place
    // that reaches its class count returns to 0 and carries to the left.
    Case current(inputs.size(), 0);
    for (;;) {
      cases.push_back(current);
      // The last input changes fastest, so the cases come in the inputs' order.
      std::size_t i = inputs.size();
      while (i > 0 && ++current[i - 1] == inputs[i - 1].classes.size()) current[--i] = 0;
      // The carry has passed the first input, so every combination is listed.
      if (i == 0) return cases;
    }
  }
  const Case base(inputs.size(), 0);
  cases.push_back(base);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Starts at 1, because class 0 of any input is the base case already added.
    for (std::uint8_t a = 1; a < inputs[i].classes.size(); ++a) {
      Case single = base;
      single[i] = a;
      cases.push_back(single);
    }
  }
  // Counted before any is built, so a set that is too large is never stored. Inputs of 10, 8 and 3
  // classes have 9*7 + 9*2 + 7*2 = 95 pairs; with the base and 18 singles that makes 114 cases
  // instead of 240.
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
      // Both classes start at 1, which keeps out the singles listed above, so no case comes twice.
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

Exploration Explore(Session& session, const sim::ActionRow& action, const ExploreOptions& options,
                    const std::vector<Input>* space, const Exploration* known) {
  const char* afterName = AfterOf(action);
  const sim::ActionRow* after = afterName != nullptr ? sim::FindAction(afterName) : nullptr;
  std::vector<Input> properties;
  std::vector<bool> probed(kProductCount, false);
  bool version = false;
  const Input windows{InputKind::kWindows, "Windows", IndexClasses(ExploreWindows().size())};
  const Input language{InputKind::kLanguage, "language",
                       IndexClasses(options.allLanguages ? TableLanguages().count : 1)};

  Exploration exploration;
  exploration.action = action.name;
  exploration.after = afterName != nullptr ? afterName : "";
  exploration.maxCases = options.maxCases;
  EarlierRound earlier;
  if (known != nullptr) earlier.Use(*known);
  for (std::size_t round = 0; round < options.maxRounds; ++round) {
    if (space != nullptr) {
      exploration.inputs = *space;
    } else {
      exploration.inputs = properties;
      for (std::size_t p = 0; p < kProductCount; ++p) {
        if (probed[p]) exploration.inputs.push_back({InputKind::kProduct, Products().begin()[p].id, ProductClasses()});
      }
      if (version) exploration.inputs.push_back(windows);
      exploration.inputs.push_back(language);
    }
    exploration.cases = Enumerate(exploration.inputs, options.maxCases, &exploration.fullCount, &exploration.note);
    earlier.Map(exploration.inputs);
    exploration.outcomes.clear();
    exploration.outcomeOf.clear();
    exploration.unvaried.clear();
    Outcomes seen(&exploration.outcomes);
    const Prepared prepared = Prepare(exploration.inputs, &session.properties());
    NameSet known;
    for (const Input& input : exploration.inputs) known.insert(Utf16(input.name));
    bool grew = false;
    CaseRun run;
    Reads reads;
    std::vector<const Event*> fresh;  // this case's reads that the last case did not read there
    exploration.outcomeOf.reserve(exploration.cases.size());
    for (const Case& which : exploration.cases) {
      if (const Outcome* known = earlier.OutcomeOf(which)) {
        exploration.outcomeOf.push_back(seen.IndexOf(*known));
        continue;
      }
      RunCase(session, action, after, exploration.inputs, prepared, which, &run);
      exploration.outcomeOf.push_back(seen.IndexOf(run.run));
      fresh.clear();
      // A case whose runs read the names the last case's runs read, in their places, reads nothing new.
      if (!run.run.sameNames || (after != nullptr && !run.before.sameNames)) {
        reads.Each(run, [&fresh](const Event& event) { fresh.push_back(&event); });
      }
      // What the case read that the space does not vary: the names first, then the products, then the version.
      for (const Event* event : fresh) {
        if (event->kind == Event::Kind::kRegistry || known.count(event->name) != 0) continue;
        known.insert(event->name);
        if (space != nullptr) {
          exploration.unvaried.push_back(Utf8(event->name));
          continue;
        }
        const InputKind kind = event->kind == Event::Kind::kRead ? InputKind::kProperty : InputKind::kValue;
        properties.push_back({kind, Utf8(event->name), PropertyClasses(kind)});
        grew = true;
      }
      for (const Event* event : fresh) {
        if (event->kind != Event::Kind::kRegistry) continue;
        const std::optional<std::size_t> product = ProductOfKey(event->name);
        if (!product) continue;
        const char* name = Products().begin()[*product].id;
        if (!known.insert(Utf16(name)).second) continue;
        if (space != nullptr) {
          exploration.unvaried.push_back(name);
          continue;
        }
        probed[*product] = true;
        grew = true;
      }
      if (run.version && !known.count(u"Windows")) {
        known.insert(u"Windows");
        if (space != nullptr) {
          exploration.unvaried.push_back("Windows");
        } else {
          version = true;
          grew = true;
        }
      }
    }
    exploration.settled = !grew;
    // The last round's space and cases are the exploration, whether or not it settled.
    if (!grew || round + 1 == options.maxRounds) break;
    earlier.Keep(&exploration);
  }
  return exploration;
}

// The pointer leads into the vector passed in, so it holds only while that vector lives and is not
// resized.
const Exploration* ExplorationOf(const std::vector<Exploration>& explorations, const std::string& action) {
  for (const Exploration& exploration : explorations) {
    if (exploration.action == action) return &exploration;
  }
  return nullptr;
}

std::vector<const sim::ActionRow*> ActionsNamed(const std::vector<std::string>& names) {
  // Every name that is no action at once, each on a line of its own.
  std::vector<const sim::ActionRow*> actions;
  std::vector<std::string> unknown;
  for (const std::string& name : names) {
    try {
      actions.push_back(&ActionNamed(name));
    } catch (const InputError& error) {
      unknown.push_back(error.what());
    }
  }
  if (!unknown.empty()) throw InputError(unknown);
  return actions;
}

std::vector<const sim::ActionRow*> AllActions() {
  std::vector<const sim::ActionRow*> actions;
  for (const sim::ActionRow& action : sim::Actions()) actions.push_back(&action);
  return actions;
}

}  // namespace kvhost

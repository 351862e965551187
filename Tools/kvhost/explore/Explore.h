// Every decision of an action at once: its inputs, found by running it (the
// properties it reads, the products it probes, the Windows version where it
// asks for it) and the language, each over the classes of values that can
// matter; every combination run once, and what the module did in each case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Case.h"
#include "Computer.h"
#include "Host.h"
#include "JsonText.h"
#include "setuphostsim/Actions.h"

namespace kvhost {

enum class InputKind {
  kProperty,  // read through HostApi's GetProperty
  kValue,     // read through HostApiBasic's GetValue
  kProduct,   // a registry key the module probes
  kWindows,
  kLanguage,
};

// One class of an input. A property's class is its value (none: not set); a
// product's its state; the Windows version's and the language's an index into
// ExploreWindows() and TableLanguages().
struct InputClass {
  std::optional<std::u16string> value;
  ProductState product = ProductState::kAbsent;
  std::size_t index = 0;
  bool operator==(const InputClass& other) const {
    return value == other.value && product == other.product && index == other.index;
  }
};

struct Input {
  InputKind kind;
  std::string name;  // the property, the product's id; "Windows", "language"
  std::vector<InputClass> classes;
  bool operator==(const Input& other) const {
    return kind == other.kind && name == other.name && classes == other.classes;
  }
};

// The actions named, each known to kvhost (else InputError).
std::vector<const sim::ActionRow*> ActionsNamed(const std::vector<std::string>& names);
// All of them, in the simulator's order.
std::vector<const sim::ActionRow*> AllActions();

// The action whose reads this one answers from (KVSuiteExt_Evaluate's verdict
// tests what KVSuiteExt_Validate read), or null.
const char* AfterOf(const sim::ActionRow& action);

// "property", "value", "product", "windows", "language"; and back.
const char* KindName(InputKind kind);
std::optional<InputKind> KindNamed(const std::string& name);

// How a class reads in a table: absent, "", "true"; installed; xp; de.
std::string ClassLabel(const Input& input, std::size_t which);

// The Windows versions an action that asks for the version is explored on:
// 10, XP and Server 2003.
const std::vector<VersionRow>& ExploreWindows();

// What an input's classes are made from. The values of a property are one
// table, shared by every property: absent, empty, and each constant that the
// module's rules compare with beside a near miss of it ("true" and "True",
// "0" and "00"...). The sample parameters, read through HostApiBasic, take the
// samples' constants instead.
std::vector<InputClass> PropertyClasses(InputKind kind);
// Whether `value` is one of those near misses.
bool IsNearMiss(InputKind kind, const std::u16string& value);

struct Outcome {
  HRESULT result = S_OK;
  std::vector<Event> events;  // writes, log lines, messages, dialogs, verdicts, notes
  bool operator==(const Outcome& other) const { return result == other.result && events == other.events; }
  bool operator!=(const Outcome& other) const { return !(*this == other); }
};
// The same outcome always gives the same key, and a different one another.
std::u16string OutcomeKey(const Outcome& outcome);

// Equal outcomes hash alike, and equal texts: by their sizes and their ends,
// since the texts of one action's outcomes are many and mostly short. A run's
// events hash as the outcome they make: those the outcome keeps (observed).
std::size_t OutcomeHash(HRESULT result, const std::vector<Event>& events);
std::size_t OutcomeHash(const Outcome& outcome);
std::size_t OutcomeTextHash(const std::u16string& text);

// The distinct outcomes of a list, each found again by its hash.
class OutcomeIndex {
 public:
  explicit OutcomeIndex(std::vector<Outcome>* outcomes) : outcomes_(outcomes) {}
  // The index of an outcome equal to this one, added at the end if there is none.
  std::size_t IndexOf(Outcome&& outcome);

 private:
  std::vector<Outcome>* outcomes_;
  std::unordered_multimap<std::size_t, std::size_t> index_;  // the hash of an outcome, its index
};

struct Exploration {
  std::string action;
  std::vector<Input> inputs;
  std::string note;      // why the space was bounded, or empty
  std::string after;     // the action each case runs after, or empty
  double fullCount = 0;  // cases in the whole space
  std::size_t maxCases = 0;
  std::vector<Case> cases;
  std::vector<Outcome> outcomes;       // distinct, in the order they first occur
  std::vector<std::size_t> outcomeOf;  // per case, an index into outcomes
  std::vector<std::string> unvaried;   // inputs the module read that `inputs` lacks
  bool settled = true;                 // explored until no case read anything new (false: the rounds ran out)
  bool bounded() const { return !note.empty(); }
};

struct ExploreOptions {
  bool allLanguages = false;  // every language of the string table, else English (United States)
  std::size_t maxCases = 100000;
  std::size_t maxRounds = 16;  // rounds of running the space to find its inputs
};

// The cases of a space: every combination while there are at most `maxCases`;
// beyond, each input alone and every pair of inputs over all their classes,
// the others at their first class (or each input alone, should the pairs be
// too many too). `note` says which, in words.
std::vector<Case> Enumerate(const std::vector<Input>& inputs, std::size_t maxCases, double* fullCount,
                            std::string* note);

class Session;

// Explores one action of the module in `session`. With `space`, over those
// inputs and nothing else; without, the inputs are found by running: every
// property read and product probed in any case joins, and the space is run
// again until nothing new is read.
// The exploration of that action among these, or null.
const Exploration* ExplorationOf(const std::vector<Exploration>& explorations, const std::string& action);

// With `known`, an exploration of the same action in the same session over
// inputs that `space` holds, its cases are not run again: their outcomes are
// taken from it.
Exploration Explore(Session& session, const sim::ActionRow& action, const ExploreOptions& options,
                    const std::vector<Input>* space = nullptr, const Exploration* known = nullptr);

}  // namespace kvhost

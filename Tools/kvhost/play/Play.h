// Playing scenarios: each step on the session, its expectations checked as
// soon as it has run (Checker.h); a scenario stops at its first unmet
// expectation. What a run recorded, for the reports to show.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Changes.h"
#include "Scenario.h"
#include "Session.h"

namespace kvhost {

// What the trace and the reports say the module saw instead of a simulated computer.
constexpr const char* kRealComputerText = "the real one kvhost runs on";

// What an expectation compares, expected or actual: a result's name, a
// verdict (none: the action gave none), texts (log lines, dialogs), message
// boxes, or a property's value (none: not set).
using Compared = std::variant<std::string, std::optional<bool>, std::vector<std::u16string>, std::vector<MessageParts>,
                              PropertyValue>;

struct Unmet {
  std::string what;   // "property FEATURE[TavroWS].actionState", "log lines"...
  std::string place;  // the expectation in the file: "steps[1].expect.properties[...]"
  Compared expected;
  Compared actual;
  // Said beside the actual value: for a property that is not set, that nobody
  // wrote it, and the property one case or a letter away that holds a value.
  std::string note = {};
};

struct StepResult {
  std::vector<Event> events;  // the user's settings, then the action's events
  std::optional<HRESULT> result;
  std::optional<Computer> computer;  // the computer from this step on, when the step changes it
  std::vector<Change> changes;       // what the action changed in the store
  Properties after;                  // the store after the step, as far as --update writes it (Keep::kEveryStep)
  std::vector<std::string> met;      // what was checked and held
  std::optional<Unmet> unmet;
  double seconds = 0;
};

struct ScenarioResult {
  std::string file;
  const Scenario* scenario = nullptr;  // null when the file could not be played
  std::string error;                   // then why, in one line
  bool realComputer = false;
  bool recorded = false;          // played to record what happens, nothing checked
  std::vector<StepResult> steps;  // those played and kept; the rest were not reached
  // Steps played before the first of `steps` and not kept (Keep::kLastStep):
  // the step numbered i is steps[i - unkept].
  std::size_t unkept = 0;
  Properties before;
  Properties after;
  double seconds = 0;
  bool passed() const;
  std::size_t played() const { return unkept + steps.size(); }
  const StepResult& Played(std::size_t step) const { return steps.at(step - unkept); }
};

// Called after each step, for a trace that grows as the scenario plays.
using StepObserver = std::function<void(const ScenarioResult& so_far, std::size_t step)>;

// What a run keeps of its steps: every step whole with the store after it,
// for --update, which writes expectations from the store; every step but the
// store, for the reports that show each step (JSON, JUnit, the page, which
// follows the store through the steps' events); or the last step alone and
// of the others only how many ran, for a trace, which prints each step as it
// plays, and the closing count. A long scenario then keeps nothing per step.
enum class Keep { kEveryStep, kEveryStepButTheStore, kLastStep };

// With `check` false every step plays and nothing is checked: the run records
// what the module does.
ScenarioResult Play(Session& session, const Scenario& scenario, bool check, const StepObserver& observer,
                    Keep keep = Keep::kEveryStep);
// A file that could not be played, and why.
ScenarioResult Errored(const std::string& file, const std::string& error);

struct Counts {
  std::size_t passed = 0;
  std::size_t failed = 0;  // unmet expectations and files that could not be played
};
Counts Count(const std::vector<ScenarioResult>& results);

}  // namespace kvhost

#include "Play.h"

#include <chrono>
#include <iterator>

#include "Catalog.h"
#include "Checker.h"
#include "Running.h"
#include "Text.h"
#include "setuphostsim/FeatureNames.h"

namespace kvhost {

namespace {

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The store after a step, as far as --update reads it: the features'
// properties, and what the step set, changed or expects. A whole copy per
// step would grow with the steps times the properties.
// The features' properties: each feature's checkbox, request and state.
const std::vector<std::u16string>& FeatureProperties() {
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> all;
    for (const FeatureRow& feature : Features()) {
      const std::u16string id = Utf16(feature.id);
      for (const std::u16string& name : {sim::CheckboxOf(id), sim::ActionStateOf(id), sim::InstallStateOf(id)}) {
        all.push_back(name);
      }
    }
    return all;
  }();
  return names;
}

Properties ShownAfter(const Step& step, const StepResult& played, const Properties& store) {
  Properties shown;
  const auto keep = [&](const std::u16string& name) {
    if (const auto found = store.find(name); found != store.end()) shown.insert(*found);
  };
  for (const std::u16string& name : FeatureProperties()) keep(name);
  for (const auto& [name, value] : step.set) keep(name);
  for (const Change& change : played.changes) keep(change.name);
  for (const auto& [name, value] : step.expect.properties) keep(name);
  return shown;
}

}  // namespace

bool ScenarioResult::passed() const {
  return scenario != nullptr && played() == scenario->steps.size() && (steps.empty() || !steps.back().unmet);
}

ScenarioResult Play(Session& session, const Scenario& scenario, bool check, const StepObserver& observer, Keep keep) {
  const Clock::time_point start = Clock::now();
  ScenarioResult result;
  result.file = scenario.file;
  result.scenario = &scenario;
  result.realComputer = session.realComputer();
  result.recorded = !check;
  session.SetComputer(scenario.computer);
  for (const auto& [name, value] : scenario.properties) session.UserSet(name, value);
  result.before = session.properties();
  Computer computer = scenario.computer;
  if (keep != Keep::kLastStep) result.steps.reserve(scenario.steps.size());
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Clock::time_point stepStart = Clock::now();
    const Step& step = scenario.steps[i];
    const Place place(scenario.file + ": step " + std::to_string(i + 1) + " (" + step.label + ")");
    StepResult played;
    if (step.computer) {
      step.computer->ApplyTo(&computer);
      session.SetComputer(computer);
      played.computer = computer;
      played.events.push_back(Event::Note(session.realComputer()
                                              ? "computer unchanged: " + std::string(kRealComputerText)
                                              : "computer " + Describe(computer)));
    }
    for (const auto& [name, value] : step.set) played.events.push_back(session.UserSet(name, value));
    if (step.action != nullptr) {
      ActionRun run = session.Run(*step.action, step.host);
      played.result = run.result;
      // Room for exactly the step's events: a run keeps every step's, and a
      // list grown one event at a time would hold up to twice as many.
      played.events.reserve(played.events.size() + run.events.size());
      played.events.insert(played.events.end(), std::make_move_iterator(run.events.begin()),
                           std::make_move_iterator(run.events.end()));
      played.changes = Changes(run.written, session.properties());
    }
    if (keep == Keep::kEveryStep) played.after = ShownAfter(step, played, session.properties());
    if (check) played.unmet = Check(step, session.properties(), &played);
    played.seconds = SecondsSince(stepStart);
    if (keep == Keep::kLastStep && !result.steps.empty()) {
      result.steps.clear();
      ++result.unkept;
    }
    result.steps.push_back(std::move(played));
    if (observer) observer(result, i);
    if (result.steps.back().unmet) break;
  }
  result.after = session.properties();
  result.seconds = SecondsSince(start);
  return result;
}

ScenarioResult Errored(const std::string& file, const std::string& error) {
  ScenarioResult result;
  result.file = file;
  result.error = error;
  return result;
}

Counts Count(const std::vector<ScenarioResult>& results) {
  Counts counts;
  // A result from Errored has no scenario, so it counts as failed.
  for (const ScenarioResult& result : results) ++(result.passed() ? counts.passed : counts.failed);
  return counts;
}

}  // namespace kvhost

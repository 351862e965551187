/*
 * Measures how much of the actions' decision tables a play reached, and writes scenarios for the
 * rows it missed. CoverageOf builds the tables from the module and replays each result's recorded
 * events through ReachPlayed, without running the actions again, to place every call in them.
 * WriteMissing turns a missed row into a scenario, plays it against the module and saves it with
 * the recorded outcome. SayCoverage reports the coverage, calls WriteMissing when a folder is
 * given and compares the share with the floor.
 */
#include "Covering.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "CoverageReport.h"
#include "Errors.h"
#include "Files.h"
#include "JsonText.h"
#include "Record.h"
#include "Scenario.h"
#include "Session.h"
#include "Text.h"

namespace kvhost {

namespace {

// An event without a value removes the name, which keeps a property that is not set apart from one
// set to an empty value.
void Apply(const Event& event, Properties* store) {
  if (event.value) {
    (*store)[event.name] = *event.value;
  } else {
    store->erase(event.name);
  }
}

// The store as each step's action found it, rebuilt from what the run
// recorded: the starting properties, then each step's settings (which come
// before its action's events) and its action's writes.
void ReachPlayed(Coverage* coverage, const ScenarioResult& result) {
  if (result.scenario == nullptr) return;
  Properties store = result.before;
  Computer computer = result.scenario->computer;
  std::map<std::string, Properties> earlier;  // the store each action last found, by action
  // Goes by the steps that have a result, and pairs them by index with the scenario's steps. The
  // result must therefore not hold more steps than the scenario.
  for (std::size_t i = 0; i < result.steps.size(); ++i) {
    const Step& step = result.scenario->steps[i];
    const StepResult& played = result.steps[i];
    // A computer set by one step stays in force for the later ones until another step replaces it.
    if (played.computer) computer = *played.computer;
    for (const Event& event : played.events) {
      if (event.kind == Event::Kind::kUserSet) Apply(event, &store);
    }
    // A step without an action makes no call to place, but its events still change the store for
    // the steps after it.
    if (step.action != nullptr) {
      PlayedCall call;
      call.action = step.action;
      call.store = &store;
      call.computer = computer;
      call.plainHost = !step.host.nullHost && !step.host.refuseHostApi && !step.host.refuseHostApiBasic;
      // The call is given the store that the earlier action found, not the one it left. The count
      // test comes first because earlier[after] would otherwise add an empty store for an action
      // that never ran.
      if (const char* after = AfterOf(*step.action); after != nullptr && earlier.count(after) != 0) {
        call.earlier = &earlier[after];
      }
      Reach(coverage, call);
      // Saved after Reach and before this step's writes are applied, so the entry is what the
      // action found. A later call of the same action replaces it.
      earlier[step.action->name] = store;
    }
    for (const Event& event : played.events) {
      if (event.kind == Event::Kind::kWrite) Apply(event, &store);
    }
  }
}

// A name that stands in a file name as it is: letters, digits, "-" and "_".
std::string FilePart(const std::string& text) {
  std::string part;
  // Goes byte by byte: "a/b c" becomes "a-b-c", and a character of two UTF-8 bytes outside the
  // letters becomes two dashes. The cast is needed because isalnum is undefined for negative char
  // values.
  for (const char c : text) part += (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') ? c : '-';
  return part;
}

// A scenario that plays the first case of a row: the computer and the store of that case, and the action.
Json MissingScenario(const ActionCoverage& action, const CoveragePart& part, std::size_t row) {
  const Exploration& exploration = part.exploration;
  // A case holds one class index per input, in the order of exploration.inputs, so which[i] below
  // picks the class of input i.
  const Case& which = exploration.cases[part.table.rows[row].first];
  Json products = Json::object();
  Json computer = Json::object();
  Json properties = Json::object();
  for (std::size_t i = 0; i < exploration.inputs.size(); ++i) {
    const Input& input = exploration.inputs[i];
    const InputClass& chosen = input.classes[which[i]];
    switch (input.kind) {
      case InputKind::kProperty:
      case InputKind::kValue:
        properties[input.name] = ValueJson(chosen.value);
        break;
      case InputKind::kProduct:
        products[input.name] = ProductStateName(chosen.product);
        break;
      case InputKind::kWindows:
        computer["windows"] = ExploreWindows()[chosen.index].name;
        break;
      case InputKind::kLanguage:
        computer["language"] = TableLanguages().begin()[chosen.index].name;
        break;
    }
  }
  // Added only when some input is a product, so that the scenario has no empty products object.
  if (!products.empty()) computer["products"] = products;
  Json steps = Json::array();
  // An action that depends on an earlier one gets that one as its first step. ReachPlayed then
  // finds the earlier store when the scenario is played with the suite.
  if (const char* after = AfterOf(*action.action)) steps.push_back(after);
  steps.push_back(action.action->name);
  return {{"name", std::string(action.action->name) + ", " + RowName(action, part, row)},
          {"description", "Reaches " + RowInputs(part, row) + " of " + action.action->name +
                              "'s decision table, which the suite did not reach"},
          {"computer", computer},
          {"properties", properties},
          {"steps", steps}};
}

// A share as given: "80", "62.5".
std::string FloorText(double percent) {
  std::string text = std::to_string(percent);
  // std::to_string gives six decimals: 62.5 is "62.500000" and becomes "62.5", while 80 is
  // "80.000000" and becomes "80.". Trimming stops at the point, so the zero of 80 itself is kept;
  // the next line drops the point.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + "%";
}

}  // namespace

Coverage CoverageOf(const std::vector<ScenarioResult>& results, const std::string& modulePath) {
  Session session;
  session.Open(modulePath, /*realComputer=*/false);
  std::vector<const sim::ActionRow*> actions;
  for (const sim::ActionRow& action : sim::Actions()) {
    // An action that the module does not export gets no table, so its rows do not lower the share.
    if (session.Exports(action)) actions.push_back(&action);
  }
  Coverage coverage = MakeCoverage(session, actions);
  for (const ScenarioResult& result : results) ReachPlayed(&coverage, result);
  return coverage;
}

// Stops at the first InputError. Files written before it stay in the folder, and a later run
// counts them as kept.
Missing WriteMissing(const Coverage& coverage, const std::string& folder, const std::string& modulePath) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::u8path(folder), error);
  if (error) throw InputError(folder + ": cannot be made: " + error.message());
  Missing missing;
  for (const ActionCoverage& action : coverage.actions) {
    for (const CoveragePart& part : action.parts) {
      for (std::size_t r = 0; r < part.table.rows.size(); ++r) {
        if (part.reached[r] != 0) continue;
        const std::string file = folder + "/" + FilePart(action.action->name) + "-" +
                                 FilePart(RowName(action, part, r)) + ".json";
        if (std::filesystem::exists(std::filesystem::u8path(file), error)) {
          missing.kept.push_back(file);
          continue;
        }
        // Played as --update plays it, and laid out as it lays the file out.
        const Scenario scenario = ParseScenario(file, Printed(MissingScenario(action, part, r)));
        // Each scenario is played in a session of its own, opened on the simulated computer as in
        // CoverageOf.
        Session session;
        session.Open(modulePath, /*realComputer=*/false);
        // Played without checking, since the scenario has no expectations yet: Recorded takes them
        // from this result. The file is written only after the play, so a play that throws leaves
        // no file for its row.
        const ScenarioResult result = Play(session, scenario, /*check=*/false, {});
        WriteWholeFile(file, Layout(Recorded(scenario, result)));
        missing.written.push_back(file);
      }
    }
  }
  return missing;
}

// The run's coverage as JUnit properties: the share, the counts, each action's.
JunitProperties CoverageProperties(const Coverage& coverage) {
  JunitProperties properties = {{"coverage", PercentText(coverage)},
                                {"coverage.reached", std::to_string(coverage.Reached())},
                                {"coverage.rows", std::to_string(coverage.Rows())},
                                {"coverage.summary", CoverageLine(coverage)}};
  for (const ActionCoverage& action : coverage.actions) {
    properties.emplace_back("coverage." + std::string(action.action->name), ActionCoverageLine(action));
  }
  return properties;
}

// The two outcomes are separate: the return value speaks only of the floor, and *errored only of
// the files. *errored is set to true on failure and is otherwise left alone, so the caller must
// initialise it.
bool SayCoverage(const Coverage& coverage, const Options& options, bool trace, Console& console, bool* errored) {
  if (trace) {
    console.Out(CoverageText(coverage, /*rowsMissed=*/!options.quiet) + "\n");
  } else {
    console.Problem("coverage: " + CoverageLine(coverage));
  }
  // Missing rows are written whether or not a floor is given or met. The coverage was measured
  // before, so the new files do not raise the share compared below.
  if (!options.missingFolder.empty()) {
    try {
      const Missing missing = WriteMissing(coverage, options.missingFolder, options.module);
      for (const std::string& kept : missing.kept) {
        console.Problem(Plain(kept) + ": there already, left as it is (its row is still not reached)");
      }
      console.Problem("coverage: " + std::to_string(missing.written.size()) +
                      (missing.written.size() == 1 ? " scenario" : " scenarios") + " written into " +
                      Plain(options.missingFolder) + ", one for each row not reached");
    } catch (const InputError& error) {
      console.Problem(error.what());
      *errored = true;
    }
  }
  // A share equal to the floor passes: with a floor of 80, 80 is enough and 79.9 is not. With no
  // floor given the result is true.
  if (options.failUnder && coverage.Percent() < *options.failUnder) {
    console.Problem("coverage: " + PercentText(coverage) + " of the rows and decisions reached, under --fail-under " +
                    FloorText(*options.failUnder));
    return false;
  }
  return true;
}

}  // namespace kvhost

/*
 * Turns the results of played scenarios into one JSON document. ResultsJson goes through the
 * results in order, has StepJson write the steps of a scenario that loaded, and takes the form of
 * events, computers, changes and compared values from the shared helpers. StepJson and UnmetJson
 * dereference the scenario pointer, so a result without a scenario has to be handled before either
 * is called.
 */
#include "RunJson.h"

#include "Catalog.h"
#include "Shared.h"
#include "Text.h"

namespace kvhost {

namespace {

Json UnmetJson(const ScenarioResult& result, const Unmet& unmet) {
  Json json = {{"what", unmet.what},
               {"place", unmet.place},
               {"where", PlaceText(*result.scenario, unmet.place)},
               {"expected", ComparedJson(unmet.expected)},
               {"actual", ComparedJson(unmet.actual)}};
  // The key is left out when there is no note, while a missing action, result or unmet expectation
  // is written as null.
  if (!unmet.note.empty()) json["note"] = unmet.note;
  return json;
}

}  // namespace

Json StepJson(const ScenarioResult& result, std::size_t i) {
  const Step& step = result.scenario->steps[i];
  Json json = {{"index", i + 1},
               {"label", step.label},
               {"place", step.path},
               {"action", step.action ? Json(step.action->name) : Json(nullptr)}};
  // Played steps match the scenario's steps by index, so an index past them was not reached. Such
  // a step ends here, without keys for events, result or time.
  if (i >= result.steps.size()) {
    json["played"] = false;
    return json;
  }
  const StepResult& played = result.steps[i];
  json["played"] = true;
  // The key appears only on a step that carries a computer of its own.
  if (played.computer) json["computer"] = result.realComputer ? RealComputerJson() : ComputerJson(*played.computer);
  json["events"] = Json::array();
  for (const Event& event : played.events) json["events"].push_back(EventJson(event));
  json["result"] = played.result ? Json(ResultName(*played.result)) : Json(nullptr);
  json["met"] = played.met;
  json["unmet"] = played.unmet ? UnmetJson(result, *played.unmet) : Json(nullptr);
  json["seconds"] = played.seconds;
  return json;
}

Json ResultsJson(const std::vector<ScenarioResult>& results) {
  Json scenarios = Json::array();
  for (const ScenarioResult& result : results) {
    // Both branches write the same eight keys, so a reader of the document needs no special case
    // for a file that gave no scenario.
    if (result.scenario == nullptr) {
      scenarios.push_back({{"file", result.file},
                           {"name", nullptr},
                           {"passed", false},
                           {"error", result.error},
                           {"computer", nullptr},
                           {"steps", Json::array()},
                           {"changed", Json::array()},
                           {"seconds", 0}});
      continue;
    }
    Json steps = Json::array();
    // The loop runs over the scenario's steps, not the played ones, so that steps after a failure
    // are listed too.
    for (std::size_t i = 0; i < result.scenario->steps.size(); ++i) steps.push_back(StepJson(result, i));
    scenarios.push_back(
        {{"file", result.file},
         {"name", result.scenario->name},
         {"passed", result.passed()},
         {"error", nullptr},
         {"computer", result.realComputer ? RealComputerJson() : ComputerJson(result.scenario->computer)},
         {"steps", steps},
         {"changed", ChangesJson(Changes(result.before, result.after))},
         {"seconds", result.seconds}});
  }
  const Counts counts = Count(results);
  return {{"format", kJsonFormat},
          {"passed", counts.failed == 0},
          {"counts", {{"passed", counts.passed}, {"failed", counts.failed}}},
          {"scenarios", scenarios}};
}

}  // namespace kvhost

#include "Record.h"

#include <set>

#include "Checker.h"
#include "Text.h"

namespace kvhost {

namespace {

// A step gets expectations when it runs an action or already had some.
bool Records(const Step& step) { return step.action != nullptr || step.expects; }

Json StoreValue(const Properties& store, const std::u16string& name) {
  const auto found = store.find(name);
  return found == store.end() ? Json(nullptr) : Json(Utf8(found->second));
}

// Those the step expected, in the file's order; then, for an action, those
// it changed, in the order of their first writes.
Json ExpectedProperties(const Step& step, const StepResult& played) {
  Json properties = Json::object();
  std::set<std::u16string> listed;
  for (const auto& [name, expected] : step.expect.properties) {
    listed.insert(name);
    properties[Utf8(name)] = StoreValue(played.after, name);
  }
  if (step.action == nullptr) return properties;
  std::set<std::u16string> changed;
  for (const Change& change : played.changes) {
    if (listed.count(change.name) == 0) changed.insert(change.name);
  }
  for (const Event& event : played.events) {
    if (event.kind == Event::Kind::kWrite && changed.erase(event.name) != 0) {
      properties[Utf8(event.name)] = StoreValue(played.after, event.name);
    }
  }
  return properties;
}

Json ActionExpectations(const Step& step, const StepResult& played) {
  Json expect = {{"result", ResultName(*played.result)}};
  Json log = Json::array();
  Json messages = Json::array();
  Json dialogs = Json::array();
  for (const Event& event : played.events) {
    switch (event.kind) {
      case Event::Kind::kVerdict:
        expect["verdict"] = event.number != 0;
        break;
      case Event::Kind::kLog:
        log.push_back(Utf8(event.value.value_or(u"")));
        break;
      case Event::Kind::kMessage:
        messages.push_back(
            {{"caption", Utf8(event.name)}, {"text", Utf8(event.value.value_or(u""))}, {"style", event.number}});
        break;
      case Event::Kind::kDialog:
        dialogs.push_back(Utf8(event.name));
        break;
      default:
        break;
    }
  }
  expect["log"] = log;
  expect["messages"] = messages;
  if (!dialogs.empty() || step.expect.dialogs) expect["dialogs"] = dialogs;
  const Json properties = ExpectedProperties(step, played);
  if (!properties.empty()) expect["properties"] = properties;
  return expect;
}

}  // namespace

Json Recorded(const Scenario& scenario, const ScenarioResult& result) {
  // The file as it was read, which the scenario keeps as text.
  Json document = ParseJson(scenario.file, scenario.text);
  for (std::size_t i = 0; i < result.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    if (!Records(step)) continue;
    Json& node = document[Json::json_pointer(step.pointer)];
    if (node.is_string()) node = Json{{"action", node}};
    node["expect"] = step.action != nullptr ? ActionExpectations(step, result.steps[i])
                                            : Json{{"properties", ExpectedProperties(step, result.steps[i])}};
  }
  return document;
}

Recording WhatRecords(const Scenario& scenario, const ScenarioResult& result) {
  Recording recording;
  for (std::size_t i = 0; i < result.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    if (!Records(step)) continue;
    ++recording.steps;
    for (Unmet& unmet : Unmets(step, result.steps[i].after, result.steps[i])) {
      recording.changed.push_back({i + 1, std::move(unmet)});
    }
  }
  return recording;
}

std::string RecordingLine(const std::string& file, const Recording& recording) {
  const auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string line = file + ": " + count(recording.steps, "step", "steps") + " recorded, ";
  if (recording.changed.empty()) return line + "no expectation changed";
  line += count(recording.changed.size(), "expectation", "expectations") + " changed:";
  for (std::size_t i = 0; i < recording.changed.size(); ++i) {
    const Recording::Changed& changed = recording.changed[i];
    line += std::string(i == 0 ? " " : ", ") + "step " + std::to_string(changed.step) + " " + changed.unmet.what;
  }
  return line;
}

}  // namespace kvhost

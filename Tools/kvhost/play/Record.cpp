#include "Record.h"

#include <set>

#include "Text.h"

namespace kvhost {

namespace {

Json StoreValue(const Properties& store, const std::u16string& name) {
  const auto found = store.find(name);
  return found == store.end() ? Json(nullptr) : Json(Utf8(found->second));
}

Json ExpectedProperties(const Step& step, const StepResult& played) {
  Json properties = Json::object();
  std::set<std::u16string> listed;
  for (const auto& [name, expected] : step.expect.properties) {
    listed.insert(name);
    properties[Utf8(name)] = StoreValue(played.after, name);
  }
  if (step.action == nullptr) return properties;
  for (const Change& change : played.changes) {
    if (listed.count(change.name) == 0) properties[Utf8(change.name)] = StoreValue(played.after, change.name);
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
  Json document = scenario.document;
  for (std::size_t i = 0; i < result.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    if (step.action == nullptr && !step.expects) continue;
    Json& node = document[Json::json_pointer(step.pointer)];
    if (node.is_string()) node = Json{{"action", node}};
    node["expect"] = step.action != nullptr ? ActionExpectations(step, result.steps[i])
                                            : Json{{"properties", ExpectedProperties(step, result.steps[i])}};
  }
  return document;
}

}  // namespace kvhost

#include "ExploreJson.h"

#include <cstdint>

#include "EventJson.h"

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
    const std::string mark = "\"\\u0001" + std::to_string(i) + "\"";
    const std::size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), cases[i]);
  }
  return text;
}

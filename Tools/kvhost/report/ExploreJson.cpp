/*
 * Turns explorations into one JSON document, as a Json value or as text. ExplorationsJson builds
 * the whole structure; ExplorationsText takes that value without its cases, lays the parts out by
 * hand and writes the cases straight from the explorations. The hand layout works only while the
 * depth given to each helper matches where its text lands. Where `tables` is given, it is read by
 * the exploration's index, so it needs an entry for each exploration.
 */
#include "ExploreJson.h"

#include <cstdint>
#include <utility>

#include "Shared.h"

namespace kvhost {

namespace {

// A value laid out as Json::dump(2) lays it out `depth` levels down.
std::string Nested(const Json& value, std::size_t depth) {
  const std::string text = value.dump(2);
  std::string nested;
  // The first line gets no indent because it follows its key. A line feed inside a string value is
  // escaped by dump, so those found here belong to the layout.
  for (const char c : text) nested += c == '\n' ? "\n" + std::string(2 * depth, ' ') : std::string(1, c);
  return nested;
}

// An object `depth` levels down from the members' texts, in order, as dump(2) writes one.
std::string ObjectText(const std::vector<std::pair<std::string, std::string>>& members, std::size_t depth) {
  if (members.empty()) return "{}";
  std::string text = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The key goes through Json so that it is quoted and escaped. At depth 2 the members stand six
    // spaces in and the closing brace four.
    text += (i == 0 ? "\n" : ",\n") + std::string(2 * (depth + 1), ' ') + Json(members[i].first).dump() + ": " +
            members[i].second;
  }
  return text + "\n" + std::string(2 * depth, ' ') + "}";
}

// The cases of an action, three levels down, one to a line.
std::string CasesText(const Exploration& exploration) {
  std::string text = "[";
  for (std::size_t i = 0; i < exploration.cases.size(); ++i) {
    text += i == 0 ? "\n        [" : ",\n        [";
    // Each class index ends in a comma because the outcome's index always follows: classes 0 and 2
    // with outcome 5 give [0,2,5].
    for (std::uint8_t c : exploration.cases[i]) text += std::to_string(c) + ",";
    text += std::to_string(exploration.outcomeOf[i]) + "]";
  }
  return text + (exploration.cases.empty() ? "]" : "\n      ]");
}

}  // namespace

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
    // Without cases the loop never runs, but the member is still written as an empty array, which
    // gives ExplorationsText the key it replaces.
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
      // 9e15 lies just under 2^53 (9007199254740992), so a whole count below it converts without
      // loss.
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
  const Json document = ExplorationsJson(explorations, options, tables, /*withCases=*/false);
  std::vector<std::pair<std::string, std::string>> members;
  for (const auto& [key, value] : document.items()) {
    if (key != "actions") members.emplace_back(key, Nested(value, 1));
  }
  std::string actions = "[";
  for (std::size_t e = 0; e < explorations.size(); ++e) {
    std::vector<std::pair<std::string, std::string>> action;
    for (const auto& [key, value] : document["actions"][e].items()) {
      // The empty cases of the document are replaced by the real ones here. An action is two
      // levels down and its members three, hence the 3 and the 2 below.
      action.emplace_back(key, key == "cases" ? CasesText(explorations[e]) : Nested(value, 3));
    }
    actions += (e == 0 ? "\n    " : ",\n    ") + ObjectText(action, 2);
  }
  members.emplace_back("actions", actions + (explorations.empty() ? "]" : "\n  ]"));
  return ObjectText(members, 0) + "\n";
}

}  // namespace kvhost

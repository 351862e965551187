/*
 * Turns recorded data into JSON values that the report code places in its documents. OutcomeJson
 * builds on EventJson, and ClassJson gives the inputs that stand beside outcomes in the documents
 * of cases. The two computer functions share the field "real", by which a reader tells a described
 * computer from the machine itself. Lists keep the order they are given in.
 */
#include "EventJson.h"

#include <cstdio>

#include "Catalog.h"
#include "Text.h"
#include "Trace.h"

namespace kvhost {

Json ComputerJson(const Computer& computer) {
  Json products = Json::object();
  std::size_t i = 0;
  // The states stand in the order of Products(), so the index moves with the loop.
  for (const ProductRow& product : Products()) products[product.id] = ProductStateName(computer.products[i++]);
  const LanguageRow* known = LanguageOfId(computer.language);
  char id[8];
  // 1033 gives "0x0409", which with its terminator takes seven of the eight bytes.
  std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(computer.language));
  return {{"real", false},
          {"products", products},
          {"windows",
           {{"name", *computer.windows.name != '\0' ? Json(computer.windows.name) : Json(nullptr)},
            {"label", computer.windows.label},
            {"major", computer.windows.major},
            {"minor", computer.windows.minor},
            {"build", computer.windows.build}}},
          {"language",
           {{"id", id},
            {"name", known != nullptr ? Json(known->name) : Json(nullptr)},
            {"label", known != nullptr ? Json(known->label) : Json(nullptr)},
            {"texts", TextsLanguage(computer.language).name}}}};
}

Json RealComputerJson() { return {{"real", true}}; }

Json EventJson(const Event& event) {
  Json json = {{"type", EventType(event.kind)}};
  // Kinds share the fields of Event: a message keeps its caption in `name` and its style in
  // `number`, where a verdict keeps its raw result. There is no default, so a kind without a case
  // here would be written with its type alone.
  switch (event.kind) {
    case Event::Kind::kUserSet:
    case Event::Kind::kRead:
    case Event::Kind::kValue:
    case Event::Kind::kWrite:
      json["name"] = Utf8(event.name);
      json["value"] = ValueJson(event.value);
      break;
    case Event::Kind::kLog:
      json["text"] = ValueJson(event.value);
      break;
    case Event::Kind::kMessage:
      json["caption"] = Utf8(event.name);
      json["text"] = ValueJson(event.value);
      json["style"] = event.number;
      break;
    case Event::Kind::kDialog:
      json["name"] = Utf8(event.name);
      break;
    case Event::Kind::kRegistry:
      json["key"] = "HKLM\\" + Utf8(event.name);
      json["outcome"] = event.detail;
      break;
    case Event::Kind::kVerdict:
      // Any number but zero is true: 2 gives the value true and the raw 2.
      json["value"] = event.number != 0;
      json["raw"] = event.number;
      break;
    case Event::Kind::kNote:
      json["text"] = event.detail;
      break;
  }
  return json;
}

Json ChangesJson(const std::vector<Change>& changes) {
  Json json = Json::array();
  for (const Change& change : changes) {
    json.push_back(
        {{"name", Utf8(change.name)}, {"before", ValueJson(change.before)}, {"after", ValueJson(change.after)}});
  }
  return json;
}

// `which` is an unchecked index and must be below the number of classes.
Json ClassJson(const Input& input, std::size_t which) {
  const InputClass& chosen = input.classes[which];
  if (input.kind == InputKind::kProperty || input.kind == InputKind::kValue) return ValueJson(chosen.value);
  return ClassLabel(input, which);
}

Json OutcomeJson(const Outcome& outcome) {
  Json events = Json::array();
  for (const Event& event : outcome.events) events.push_back(EventJson(event));
  return {{"result", ResultName(outcome.result)}, {"events", std::move(events)}};
}

}  // namespace kvhost

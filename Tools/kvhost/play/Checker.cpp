#include "Checker.h"

#include "Catalog.h"
#include "Text.h"

namespace kvhost {

namespace {

Json Texts(const std::vector<std::u16string>& texts) {
  Json json = Json::array();
  for (const std::u16string& text : texts) json.push_back(Utf8(text));
  return json;
}

std::vector<std::u16string> Collect(const std::vector<Event>& events, Event::Kind kind) {
  std::vector<std::u16string> texts;
  for (const Event& event : events) {
    if (event.kind != kind) continue;
    texts.push_back(kind == Event::Kind::kDialog ? event.name : event.value.value_or(u""));
  }
  return texts;
}

Json MessageJson(const std::optional<std::u16string>& caption, const std::u16string& text, std::optional<LONG> style) {
  Json json = Json::object();
  if (caption) json["caption"] = Utf8(*caption);
  json["text"] = Utf8(text);
  if (style) json["style"] = *style;
  return json;
}

bool Matches(const ExpectedMessage& expected, const Event& actual) {
  return expected.text == actual.value.value_or(u"") && (!expected.caption || *expected.caption == actual.name) &&
         (!expected.style || *expected.style == actual.number);
}

std::optional<Unmet> CheckMessages(const std::vector<ExpectedMessage>& expected, const std::vector<Event>& events) {
  std::vector<const Event*> actual;
  for (const Event& event : events) {
    if (event.kind == Event::Kind::kMessage) actual.push_back(&event);
  }
  bool same = expected.size() == actual.size();
  for (std::size_t i = 0; same && i < expected.size(); ++i) same = Matches(expected[i], *actual[i]);
  if (same) return std::nullopt;
  Unmet unmet{"message boxes", "", Json::array(), Json::array()};
  for (const ExpectedMessage& message : expected)
    unmet.expected.push_back(MessageJson(message.caption, message.text, message.style));
  for (const Event* message : actual)
    unmet.actual.push_back(MessageJson(message->name, message->value.value_or(u""), message->number));
  return unmet;
}

}  // namespace

std::optional<Unmet> Check(const Step& step, Session& session, StepResult* result) {
  const Expectations& expect = step.expect;
  const std::string at = Member(step.path, "expect");
  if (expect.result) {
    const std::string actual = ResultName(*result->result);
    if (actual != *expect.result) return Unmet{"result", Member(at, "result"), *expect.result, actual};
    result->met.push_back("result");
  }
  if (expect.verdict) {
    Json actual = nullptr;
    for (const Event& event : result->events) {
      if (event.kind == Event::Kind::kVerdict) actual = event.number != 0;
    }
    if (actual != Json(*expect.verdict)) return Unmet{"verdict", Member(at, "verdict"), *expect.verdict, actual};
    result->met.push_back("verdict");
  }
  const struct {
    const std::optional<std::vector<std::u16string>>& expected;
    Event::Kind kind;
    const char* what;
    const char* key;
  } lists[] = {
      {expect.log, Event::Kind::kLog, "log lines", "log"},
      {expect.dialogs, Event::Kind::kDialog, "dialogs", "dialogs"},
  };
  for (const auto& list : lists) {
    if (!list.expected) continue;
    const std::vector<std::u16string> actual = Collect(result->events, list.kind);
    if (actual != *list.expected) return Unmet{list.what, Member(at, list.key), Texts(*list.expected), Texts(actual)};
    result->met.push_back(list.what);
  }
  if (expect.messages) {
    if (auto unmet = CheckMessages(*expect.messages, result->events)) {
      unmet->place = Member(at, "messages");
      return unmet;
    }
    result->met.push_back("message boxes");
  }
  for (const auto& [name, expected] : expect.properties) {
    const auto found = session.properties().find(name);
    const PropertyValue actual = found == session.properties().end() ? PropertyValue() : PropertyValue(found->second);
    if (actual != expected) {
      return Unmet{"property " + Utf8(name), Member(Member(at, "properties"), Utf8(name)), ValueJson(expected),
                   ValueJson(actual)};
    }
    result->met.push_back("property " + Utf8(name));
  }
  return std::nullopt;
}

}  // namespace kvhost

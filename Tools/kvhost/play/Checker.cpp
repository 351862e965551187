#include "Checker.h"

#include "Catalog.h"
#include "Names.h"
#include "Text.h"

namespace kvhost {

namespace {

// A dialog is known by its name, other kinds by their value. A null value becomes "", so it equals
// an expected empty string.
std::vector<std::u16string> Collect(const std::vector<Event>& events, Event::Kind kind) {
  std::vector<std::u16string> texts;
  for (const Event& event : events) {
    if (event.kind != kind) continue;
    texts.push_back(kind == Event::Kind::kDialog ? event.name : event.value.value_or(u""));
  }
  return texts;
}

std::vector<MessageParts> Messages(const std::vector<Event>& events) {
  std::vector<MessageParts> messages;
  for (const Event& event : events) {
    if (event.kind == Event::Kind::kMessage) messages.push_back({event.name, event.value.value_or(u""), event.number});
  }
  return messages;
}

// Only the parts the expectation gives are compared.
bool Matches(const MessageParts& expected, const MessageParts& actual) {
  return (!expected.caption || expected.caption == actual.caption) &&
         (!expected.text || expected.text == actual.text) && (!expected.style || expected.style == actual.style);
}

// Count and order both matter: an extra box fails the match, and an empty expected list holds only
// when no box was shown.
bool Match(const std::vector<MessageParts>& expected, const std::vector<MessageParts>& actual) {
  if (expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (!Matches(expected[i], actual[i])) return false;
  }
  return true;
}

// What to say of a property that the store does not hold: nobody wrote it;
// and the one it may stand for, which does hold a value, when one is near.
std::string NotWritten(const std::u16string& name, const Properties& store) {
  std::vector<std::string> held;
  for (const auto& [other, value] : store) held.push_back(Utf8(other));
  const std::string nearest = Nearest(Utf8(name), held);
  if (nearest.empty()) return "nobody wrote it";
  return "nobody wrote it; " + nearest + " holds " + ValueText(store.at(Utf16(nearest)));
}

// Tells `visit` of each expectation of the step in order, with what failed
// when it does not hold; stops where `visit` returns false.
template <typename Visit>
void Walk(const Step& step, const Properties& store, const StepResult& result, Visit visit) {
  const Expectations& expect = step.expect;
  const std::string at = Member(step.path, "expect");
  // What failed is made only when it did.
  const auto held = [&](const std::string& what, bool same, const auto& unmet) {
    return visit(what, same ? std::nullopt : std::optional<Unmet>(unmet()));
  };
  if (expect.result) {
    const auto unmet = [&] {
      return Unmet{"result", Member(at, "result"), ResultName(*expect.result), ResultName(*result.result)};
    };
    if (!held("result", *result.result == *expect.result, unmet)) return;
  }
  if (expect.verdict) {
    std::optional<bool> actual;
    for (const Event& event : result.events) {
      if (event.kind == Event::Kind::kVerdict) actual = event.number != 0;
    }
    const auto unmet = [&] { return Unmet{"verdict", Member(at, "verdict"), expect.verdict, actual}; };
    if (!held("verdict", actual == expect.verdict, unmet)) return;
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
    const std::vector<std::u16string> actual = Collect(result.events, list.kind);
    const auto unmet = [&] { return Unmet{list.what, Member(at, list.key), *list.expected, actual}; };
    if (!held(list.what, actual == *list.expected, unmet)) return;
  }
  if (expect.messages) {
    const std::vector<MessageParts> actual = Messages(result.events);
    const auto unmet = [&] { return Unmet{"message boxes", Member(at, "messages"), *expect.messages, actual}; };
    if (!held("message boxes", Match(*expect.messages, actual), unmet)) return;
  }
  for (const auto& property : expect.properties) {
    const auto found = store.find(property.first);
    const PropertyValue actual = found == store.end() ? PropertyValue() : PropertyValue(found->second);
    const std::string name = Utf8(property.first);
    const auto unmet = [&] {
      return Unmet{"property " + name, Member(Member(at, "properties"), name), property.second, actual,
                   actual ? std::string() : NotWritten(property.first, store)};
    };
    if (!held("property " + name, actual == property.second, unmet)) return;
  }
}

}  // namespace

// If the result holds and the verdict does not, met gains "result", the verdict's Unmet is
// returned, and the log is never compared. The visitor appends to the same StepResult that Walk is
// reading, so Walk must not iterate over met.
std::optional<Unmet> Check(const Step& step, const Properties& store, StepResult* result) {
  std::optional<Unmet> first;
  Walk(step, store, *result, [&](const std::string& what, std::optional<Unmet> unmet) {
    if (unmet) {
      first = std::move(unmet);
      return false;
    }
    result->met.push_back(what);
    return true;
  });
  return first;
}

// The visitor always returns true, so the walk reaches every expectation. The first entry is the
// failure Check would return; an empty list means the step met them all.
std::vector<Unmet> Unmets(const Step& step, const Properties& store, const StepResult& result) {
  std::vector<Unmet> unmets;
  Walk(step, store, result, [&](const std::string&, std::optional<Unmet> unmet) {
    if (unmet) unmets.push_back(std::move(*unmet));
    return true;
  });
  return unmets;
}

}  // namespace kvhost

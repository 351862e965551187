#include "Record.h"

#include <algorithm>
#include <set>

#include "Checker.h"
#include "Text.h"

namespace kvhost {

namespace {

// A step gets expectations when it runs an action or already had some.
bool Records(const Step& step) { return step.action != nullptr || step.expects; }

// An unset property becomes null, which ParseProperties reads back as "not set", so a recorded
// file can be loaded again.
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
    // The snapshot is enough here: ShownAfter keeps the names a step expects, so one missing from
    // it is not set.
    properties[Utf8(name)] = StoreValue(played.after, name);
  }
  if (step.action == nullptr) return properties;
  std::set<std::u16string> changed;
  for (const Change& change : played.changes) {
    if (listed.count(change.name) == 0) changed.insert(change.name);
  }
  // The set is sorted by name, so the order has to come from the events. Erasing succeeds at a
  // name's first write and not again: for writes A, B, A with both changed, A is listed, then B.
  for (const Event& event : played.events) {
    if (event.kind == Event::Kind::kWrite && changed.erase(event.name) != 0) {
      properties[Utf8(event.name)] = StoreValue(played.after, event.name);
    }
  }
  return properties;
}

Json ActionExpectations(const Step& step, const StepResult& played) {
  // Needs a step that ran its action, since the result is read without a test; Play fills it in
  // for these.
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
  // Written even when empty: an empty list expects that nothing was logged or shown, while a
  // missing key would leave it unchecked.
  expect["log"] = log;
  expect["messages"] = messages;
  if (!dialogs.empty() || step.expect.dialogs) expect["dialogs"] = dialogs;
  const Json properties = ExpectedProperties(step, played);
  if (!properties.empty()) expect["properties"] = properties;
  return expect;
}

// Values that mean the same: equal, an object's members in any order.
bool Same(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& item : a.items()) {
      const auto found = b.find(item.key());
      if (found == b.end() || !Same(item.value(), *found)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!Same(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

// The edits that turn the file's text into the recorded document's, each
// the bytes from `begin` to `end` replaced.
class Edits {
 public:
  explicit Edits(const std::string& text) : text_(text), places_(text) {
    lineEnd_ = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  }

  // Whether the value at `path` stands on one line of the text.
  bool OneLine(const std::string& path) const {
    const std::optional<JsonPlaces::Span> span = places_.SpanOf(path);
    return span && text_.find('\n', span->begin) >= span->end;
  }

  // Where the file's value at `path` differs from `now`, the least text that
  // makes it `now`. A value on lines of its own is edited part by part: the
  // members that both objects hold, in the same order, one by one, those that
  // `now` adds after them appended, and a list's elements one by one; a value
  // on one line is laid out anew, whole.
  void Make(const Json& was, const Json& now, const std::string& path) {
    if (Same(was, now)) return;
    const std::optional<JsonPlaces::Span> span = places_.SpanOf(path);
    if (!span) return;
    if (!OneLine(path) && was.is_object() && now.is_object() && !was.empty() && Extends(was, now)) {
      for (const auto& item : was.items()) Make(item.value(), now[item.key()], Member(path, item.key()));
      Append(was, now, path);
      return;
    }
    if (!OneLine(path) && was.is_array() && now.is_array() && was.size() == now.size()) {
      for (std::size_t i = 0; i < was.size(); ++i) Make(was[i], now[i], Element(path, i));
      return;
    }
    Replace(*span, now);
  }

  std::string Applied() const {
    std::vector<Edit> edits = edits_;
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string text;
    std::size_t at = 0;
    for (const Edit& edit : edits) {
      text += text_.substr(at, edit.begin - at) + edit.text;
      at = edit.end;
    }
    return text + text_.substr(at);
  }

 private:
  struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string text;
  };

  // `now` holds every member of `was`, in its order, and more only after them.
  static bool Extends(const Json& was, const Json& now) {
    if (now.size() < was.size()) return false;
    auto member = now.items().begin();
    for (const auto& item : was.items()) {
      if (member.key() != item.key()) return false;
      ++member;
    }
    return true;
  }

  // The line's indent before `byte`, and the characters that stand before it on its line.
  std::pair<std::size_t, std::size_t> LineBefore(std::size_t byte) const {
    const std::size_t start = text_.rfind('\n', byte == 0 ? 0 : byte - 1);
    const std::size_t line = start == std::string::npos || start >= byte ? 0 : start + 1;
    const std::size_t indent = std::min(text_.find_first_not_of(" \t", line), byte) - line;
    return {indent, Width(text_.substr(line, byte - line))};
  }

  std::string Written(const Json& value, std::size_t indent, std::size_t lead, std::size_t tail) const {
    std::string text = EscapeC1(LayoutAt(value, indent, lead, tail));
    if (lineEnd_ != "\n") {
      for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += lineEnd_.size()) {
        text.replace(at, 1, lineEnd_);
      }
    }
    return text;
  }

  void Replace(const JsonPlaces::Span& span, const Json& now) {
    const auto [indent, lead] = LineBefore(span.begin);
    const std::size_t next = text_.find_first_not_of(" \t\r\n", span.end);
    const std::size_t tail = next != std::string::npos && text_[next] == ',' ? 1 : 0;
    edits_.push_back({span.begin, span.end, Written(now, indent, lead, tail)});
  }

  // The members of `now` past those of `was` (an object on lines of its
  // own), each on a line of its own after the last of them, indented as the first.
  void Append(const Json& was, const Json& now, const std::string& path) {
    if (now.size() == was.size()) return;
    std::string last;
    for (const auto& member : was.items()) last = member.key();
    const std::size_t after = places_.SpanOf(Member(path, last))->end;
    const std::size_t indent = LineBefore(places_.SpanOf(Member(path, was.items().begin().key()))->begin).first;
    std::string added;
    std::size_t index = 0;
    for (const auto& member : now.items()) {
      if (index++ < was.size()) continue;
      const std::string head = std::string(indent, ' ') + Json(member.key()).dump() + ": ";
      added += "," + lineEnd_ + head + Written(member.value(), indent, Width(head), index < now.size() ? 1 : 0);
    }
    edits_.push_back({after, after, added});
  }

  const std::string& text_;
  JsonPlaces places_;
  std::string lineEnd_;
  std::vector<Edit> edits_;
};

}  // namespace

Json Recorded(const Scenario& scenario, const ScenarioResult& result) {
  // The file as it was read, which the scenario keeps as text.
  Json document = ParseJson(scenario.file, scenario.text);
  for (std::size_t i = 0; i < result.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    if (!Records(step)) continue;
    Json& node = document[Json::json_pointer(PointerOf(step.path))];
    if (node.is_string()) node = Json{{"action", node}};
    node["expect"] = step.action != nullptr ? ActionExpectations(step, result.steps[i])
                                            : Json{{"properties", ExpectedProperties(step, result.steps[i])}};
  }
  return document;
}

std::string RecordedText(const Scenario& scenario, const ScenarioResult& result, const std::string& text) {
  const Json recorded = Recorded(scenario, result);
  const Json original = ParseJson(scenario.file, scenario.text);
  Edits edits(text);
  // What each step's recording edits: its node (a page's check, its expect
  // alone, since the page holds its other steps), or the outermost value
  // around it that stands on one line, which is laid out anew whole.
  std::set<std::pair<std::string, std::string>> roots;  // place, JSON pointer
  for (std::size_t i = 0; i < result.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    if (!Records(step)) continue;
    std::string path = step.pageCheck ? Member(step.path, "expect") : step.path;
    std::string pointer = PointerOf(step.path) + (step.pageCheck ? "/expect" : "");
    while (!path.empty()) {
      const std::size_t cut = path.find_last_of(".[");
      const std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut);
      if (!edits.OneLine(parent)) break;
      path = parent;
      pointer = pointer.substr(0, pointer.rfind('/'));
    }
    roots.emplace(path, pointer);
  }
  const auto within = [](const std::string& inner, const std::string& outer) {
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (outer.empty() || inner[outer.size()] == '.' || inner[outer.size()] == '[');
  };
  for (const auto& root : roots) {
    const bool inner =
        std::any_of(roots.begin(), roots.end(), [&](const auto& other) { return within(root.first, other.first); });
    if (inner) continue;
    const Json::json_pointer at(root.second);
    edits.Make(original[at], recorded[at], root.first);
  }
  return edits.Applied();
}

Recording WhatRecords(const Scenario& scenario, const ScenarioResult& result) {
  Recording recording;
  for (std::size_t i = 0; i < result.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    if (!Records(step)) continue;
    ++recording.steps;
    // The step's snapshot can stand in for the whole store, as it holds the properties the step
    // expects.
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

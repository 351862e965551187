#include "Play.h"

#include "Text.h"

namespace {

const std::string kIndent = "   ";
constexpr const char* kRealComputer = "the real one kvhost runs on";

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
  Unmet unmet{"message boxes", Json::array(), Json::array()};
  for (const ExpectedMessage& message : expected) unmet.expected.push_back(MessageJson(message.caption, message.text, message.style));
  for (const Event* message : actual) unmet.actual.push_back(MessageJson(message->name, message->value.value_or(u""), message->number));
  return unmet;
}

// Checks what the step expects, in a fixed order; the first that fails is the answer.
std::optional<Unmet> Check(const Step& step, Session& session, StepResult* result) {
  const Expectations& expect = step.expect;
  if (expect.result) {
    const std::string actual = ResultName(*result->result);
    if (actual != *expect.result) return Unmet{"result", *expect.result, actual};
    result->met.push_back("result");
  }
  if (expect.verdict) {
    Json actual = nullptr;
    for (const Event& event : result->events) {
      if (event.kind == Event::Kind::kVerdict) actual = event.number != 0;
    }
    if (actual != Json(*expect.verdict)) return Unmet{"verdict", *expect.verdict, actual};
    result->met.push_back("verdict");
  }
  const struct {
    const std::optional<std::vector<std::u16string>>& expected;
    Event::Kind kind;
    const char* what;
  } lists[] = {
      {expect.log, Event::Kind::kLog, "log lines"},
      {expect.dialogs, Event::Kind::kDialog, "dialogs"},
  };
  for (const auto& list : lists) {
    if (!list.expected) continue;
    const std::vector<std::u16string> actual = Collect(result->events, list.kind);
    if (actual != *list.expected) return Unmet{list.what, Texts(*list.expected), Texts(actual)};
    result->met.push_back(list.what);
  }
  if (expect.messages) {
    if (auto unmet = CheckMessages(*expect.messages, result->events)) return unmet;
    result->met.push_back("message boxes");
  }
  for (const auto& [name, expected] : expect.properties) {
    const auto found = session.properties().find(name);
    const PropertyValue actual =
        found == session.properties().end() ? PropertyValue() : PropertyValue(found->second);
    if (actual != expected) return Unmet{"property " + Utf8(name), ValueJson(expected), ValueJson(actual)};
    result->met.push_back("property " + Utf8(name));
  }
  return std::nullopt;
}

std::string StepTitle(const ScenarioResult& result, std::size_t step) {
  return std::to_string(step + 1) + ". " + result.scenario->steps[step].label;
}

}  // namespace

bool ScenarioResult::passed() const {
  return steps.size() == scenario->steps.size() && (steps.empty() || !steps.back().unmet);
}

ScenarioResult Play(Session& session, const Scenario& scenario, const StepObserver& observer) {
  ScenarioResult result;
  result.scenario = &scenario;
  session.SetComputer(scenario.computer);
  for (const auto& [name, value] : scenario.properties) session.UserSet(name, value);
  result.before = session.properties();
  Computer computer = scenario.computer;
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    StepResult played;
    if (step.computer) {
      step.computer->ApplyTo(&computer);
      session.SetComputer(computer);
      played.events.push_back(Event::Note(session.realComputer() ? "computer unchanged: " + std::string(kRealComputer)
                                                                 : "computer " + Describe(computer)));
    }
    for (const auto& [name, value] : step.set) played.events.push_back(session.UserSet(name, value));
    if (step.action != nullptr) {
      ActionRun run = session.Run(*step.action, step.host);
      played.result = run.result;
      for (Event& event : run.events) played.events.push_back(std::move(event));
    }
    played.unmet = Check(step, session, &played);
    result.steps.push_back(std::move(played));
    if (observer) observer(result, i);
    if (result.steps.back().unmet) break;
  }
  result.after = session.properties();
  return result;
}

std::string FormatHeading(const Scenario& scenario, bool realComputer) {
  std::string text = "== " + scenario.file + ": " + scenario.name + "\n";
  text += kIndent + "computer " + (realComputer ? std::string(kRealComputer) : Describe(scenario.computer)) + "\n";
  for (const auto& [name, value] : scenario.properties) {
    text += kIndent + "start    " + Utf8(name) + " = " + ValueText(value) + "\n";
  }
  return text;
}

std::string FormatStep(const ScenarioResult& result, std::size_t step) {
  const StepResult& played = result.steps[step];
  std::string text = "-- " + StepTitle(result, step) + "\n";
  for (const Event& event : played.events) text += FormatEvent(event, kIndent);
  if (played.result) text += kIndent + "result   " + ResultName(*played.result) + "\n";
  if (!played.met.empty()) {
    std::string met;
    std::size_t properties = 0;
    for (const std::string& what : played.met) {
      if (what.compare(0, 9, "property ") == 0) {
        ++properties;
      } else {
        met += (met.empty() ? "" : ", ") + what;
      }
    }
    if (properties != 0) {
      met += (met.empty() ? "" : ", ") + std::to_string(properties) + (properties == 1 ? " property" : " properties");
    }
    text += kIndent + "met      " + met + "\n";
  }
  if (played.unmet) {
    text += kIndent + "UNMET    " + played.unmet->what + "\n";
    text += kIndent + "         expected " + played.unmet->expected.dump() + "\n";
    text += kIndent + "         actual   " + played.unmet->actual.dump() + "\n";
  }
  return text;
}

std::string FormatEnd(const ScenarioResult& result) {
  std::string text = "-- properties changed by the scenario\n" + FormatChanges(Changes(result.before, result.after), kIndent);
  if (result.passed()) return text + "== passed: " + result.scenario->name + "\n\n";
  return text + "== FAILED: " + result.scenario->name + ", at step " + StepTitle(result, result.steps.size() - 1) +
         "\n\n";
}

std::string UnmetLine(const ScenarioResult& result) {
  const Unmet& unmet = *result.steps.back().unmet;
  return result.scenario->file + ": step " + StepTitle(result, result.steps.size() - 1) + ": " + unmet.what +
         ": expected " + unmet.expected.dump() + ", actual " + unmet.actual.dump();
}

Json ResultsJson(const std::vector<ScenarioResult>& results) {
  Json scenarios = Json::array();
  bool passed = true;
  for (const ScenarioResult& result : results) {
    Json steps = Json::array();
    for (std::size_t i = 0; i < result.scenario->steps.size(); ++i) {
      const Step& step = result.scenario->steps[i];
      Json json = {{"label", step.label}, {"action", step.action ? Json(step.action->name) : Json(nullptr)}};
      if (i >= result.steps.size()) {
        json["played"] = false;
        steps.push_back(json);
        continue;
      }
      const StepResult& played = result.steps[i];
      json["played"] = true;
      json["events"] = Json::array();
      for (const Event& event : played.events) json["events"].push_back(EventJson(event));
      json["result"] = played.result ? Json(ResultName(*played.result)) : Json(nullptr);
      json["met"] = played.met;
      json["unmet"] = played.unmet ? Json{{"what", played.unmet->what}, {"expected", played.unmet->expected},
                                         {"actual", played.unmet->actual}}
                                   : Json(nullptr);
      steps.push_back(json);
    }
    passed = passed && result.passed();
    scenarios.push_back({{"file", result.scenario->file},
                         {"name", result.scenario->name},
                         {"computer", Describe(result.scenario->computer)},
                         {"passed", result.passed()},
                         {"steps", steps},
                         {"changed", ChangesJson(Changes(result.before, result.after))}});
  }
  return {{"passed", passed}, {"scenarios", scenarios}};
}

std::string XmlEscape(const std::string& utf8) {
  const std::string valid = Utf8(Utf16(utf8));
  std::string out;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const char c = valid[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // XML 1.0 has no place for the other control characters, nor for U+FFFE and U+FFFF.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\xEF\xBF\xBD";
        } else if (valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
                   (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
          out += "\xEF\xBF\xBD";
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string JunitReport(const std::vector<ScenarioResult>& results) {
  std::size_t tests = 0;
  std::size_t failures = 0;
  std::size_t skipped = 0;
  std::string suites;
  for (const ScenarioResult& result : results) {
    const Scenario& scenario = *result.scenario;
    std::string stem = scenario.file.substr(scenario.file.find_last_of("/\\") + 1);
    stem = stem.substr(0, stem.rfind('.'));
    const std::size_t suiteFailures = result.passed() ? 0 : 1;
    const std::size_t suiteSkipped = scenario.steps.size() - result.steps.size();
    suites += "  <testsuite name=\"" + XmlEscape(scenario.name) + "\" file=\"" + XmlEscape(scenario.file) +
              "\" tests=\"" + std::to_string(scenario.steps.size()) + "\" failures=\"" +
              std::to_string(suiteFailures) + "\" errors=\"0\" skipped=\"" + std::to_string(suiteSkipped) + "\">\n";
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      suites += "    <testcase classname=\"kvhost." + XmlEscape(stem) + "\" name=\"" +
                XmlEscape(std::to_string(i + 1) + ". " + scenario.steps[i].label) + "\"";
      if (i >= result.steps.size()) {
        suites += ">\n      <skipped message=\"not reached: an earlier step failed\"/>\n    </testcase>\n";
        continue;
      }
      suites += ">\n";
      if (const auto& unmet = result.steps[i].unmet) {
        suites += "      <failure type=\"unmet expectation\" message=\"" +
                  XmlEscape(unmet->what + ": expected " + unmet->expected.dump() + ", actual " + unmet->actual.dump()) +
                  "\">" + XmlEscape("expected " + unmet->expected.dump() + "\nactual   " + unmet->actual.dump()) +
                  "</failure>\n";
      }
      suites += "      <system-out>" + XmlEscape(FormatStep(result, i)) + "</system-out>\n    </testcase>\n";
    }
    suites += "  </testsuite>\n";
    tests += scenario.steps.size();
    failures += suiteFailures;
    skipped += suiteSkipped;
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"kvhost\" tests=\"" + std::to_string(tests) +
         "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" + std::to_string(skipped) + "\">\n" +
         suites + "</testsuites>\n";
}

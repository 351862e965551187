/*
 * Runs a scenario's steps on a session, checks what each step expects and turns the results into a
 * text trace, JSON and a JUnit report. Play builds a ScenarioResult step by step and stops after
 * the first unmet expectation, so a failed step is the last one in the list; the formatters rely
 * on that. A result without a scenario stands for a file that could not be played, and the report
 * builders test for it before they use the scenario. Results point to the caller's scenario, which
 * must outlive them.
 */
#include "Play.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Text.h"
#include "setuphostsim/FeatureNames.h"

namespace {

using Clock = std::chrono::steady_clock;
using Tone = Paint::Tone;

const std::string kIndent = "   ";
// Stands in the trace where a simulated computer's description would be, since a scenario's
// settings do not apply to the real one.
constexpr const char* kRealComputer = "the real one kvhost runs on";

// Clock is the steady clock, so a change of the system time during a step cannot make a duration
// negative.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

Json Texts(const std::vector<std::u16string>& texts) {
  Json json = Json::array();
  for (const std::u16string& text : texts) json.push_back(Utf8(text));
  return json;
}

// Keeps the order of the events, since the expected lists are compared in order. A dialog is known
// by its name, the other kinds by their value; a missing value counts as empty text, so the line
// still takes its place in the list.
std::vector<std::u16string> Collect(const std::vector<Event>& events, Event::Kind kind) {
  std::vector<std::u16string> texts;
  for (const Event& event : events) {
    if (event.kind != kind) continue;
    texts.push_back(kind == Event::Kind::kDialog ? event.name : event.value.value_or(u""));
  }
  return texts;
}

// A caption or style that the scenario left open is left out, so the expected side of a report
// shows just what was asked for.
Json MessageJson(const std::optional<std::u16string>& caption, const std::u16string& text, std::optional<LONG> style) {
  Json json = Json::object();
  if (caption) json["caption"] = Utf8(*caption);
  json["text"] = Utf8(text);
  if (style) json["style"] = *style;
  return json;
}

// The text must always agree; caption and style count only where the scenario gives them.
bool Matches(const ExpectedMessage& expected, const Event& actual) {
  return expected.text == actual.value.value_or(u"") && (!expected.caption || *expected.caption == actual.name) &&
         (!expected.style || *expected.style == actual.number);
}

// Compares the message boxes one by one in the order shown, with no search for a better pairing.
// The unmet expectation carries both whole lists, not just the pair that differs, and an empty
// place that Check fills in.
std::optional<Unmet> CheckMessages(const std::vector<ExpectedMessage>& expected, const std::vector<Event>& events) {
  std::vector<const Event*> actual;
  for (const Event& event : events) {
    if (event.kind == Event::Kind::kMessage) actual.push_back(&event);
  }
  // The counts are compared first, so that in the loop below an index valid for one list is valid
  // for the other. With two expected and three shown, no pair is looked at.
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

// Checks what the step expects, in a fixed order; the first that fails is the answer.
std::optional<Unmet> Check(const Step& step, Session& session, StepResult* result) {
  // What holds is added to result->met on the way, so a failed step still reports the checks that
  // passed before it.
  const Expectations& expect = step.expect;
  const std::string at = Member(step.path, "expect");
  if (expect.result) {
    // Needs a step that ran an action, or there is no result to read; ParseExpectations refuses
    // "result" on a step without one. Both sides are names from ResultName, so a code written as a
    // number in the scenario still matches its name.
    const std::string actual = ResultName(*result->result);
    if (actual != *expect.result) return Unmet{"result", Member(at, "result"), *expect.result, actual};
    result->met.push_back("result");
  }
  if (expect.verdict) {
    // Stays null when the action gave no verdict. Null equals neither true nor false, so a missing
    // verdict is unmet even where false was expected. If there are several verdict events, the
    // last one counts.
    Json actual = nullptr;
    for (const Event& event : result->events) {
      if (event.kind == Event::Kind::kVerdict) actual = event.number != 0;
    }
    if (actual != Json(*expect.verdict)) return Unmet{"verdict", Member(at, "verdict"), *expect.verdict, actual};
    result->met.push_back("verdict");
  }
  // Log lines and dialogs follow the same rule, so they share one loop: a list that is absent is
  // not checked, while an empty list demands that nothing of that kind happened.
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
  // Looks at the session's store as the step left it, not only at what the step wrote, so an
  // expectation may concern a property set much earlier.
  for (const auto& [name, expected] : expect.properties) {
    const auto found = session.properties().find(name);
    // A property missing from the store becomes an empty PropertyValue, which equals an expected
    // null. A property set to empty text is a different value and does not meet it.
    const PropertyValue actual = found == session.properties().end() ? PropertyValue() : PropertyValue(found->second);
    if (actual != expected) {
      return Unmet{"property " + Utf8(name), Member(Member(at, "properties"), Utf8(name)), ValueJson(expected),
                   ValueJson(actual)};
    }
    result->met.push_back("property " + Utf8(name));
  }
  return std::nullopt;
}

// Steps count from 0 in the code and from 1 for the reader: index 0 with the label "check" gives
// "1. check".
std::string StepTitle(const ScenarioResult& result, std::size_t step) {
  return std::to_string(step + 1) + ". " + result.scenario->steps[step].label;
}

// Fixed notation with six decimals, so a very short time never appears with an exponent:
// 0.00001234 becomes 0.000012.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

Json UnmetJson(const ScenarioResult& result, const Unmet& unmet) {
  // The JSON library turns a braced list of pairs that each start with a string into an object, so
  // every entry here must keep that form.
  return {{"what", unmet.what},
          {"place", unmet.place},
          {"where", PlaceText(*result.scenario, unmet.place)},
          {"expected", unmet.expected},
          {"actual", unmet.actual}};
}

// Covers the scenario's steps, played or not. A step that was not reached gets its description and
// "played": false, without the keys that only a run can fill.
Json StepJson(const ScenarioResult& result, std::size_t i) {
  const Step& step = result.scenario->steps[i];
  Json json = {{"index", i + 1},
               {"label", step.label},
               {"place", step.path},
               {"action", step.action ? Json(step.action->name) : Json(nullptr)}};
  if (i >= result.steps.size()) {
    json["played"] = false;
    return json;
  }
  const StepResult& played = result.steps[i];
  json["played"] = true;
  // Present only for a step that changed the computer; the others go on with the one before.
  if (played.computer) json["computer"] = result.realComputer ? RealComputerJson() : ComputerJson(*played.computer);
  json["events"] = Json::array();
  for (const Event& event : played.events) json["events"].push_back(EventJson(event));
  json["result"] = played.result ? Json(ResultName(*played.result)) : Json(nullptr);
  json["met"] = played.met;
  json["unmet"] = played.unmet ? UnmetJson(result, *played.unmet) : Json(nullptr);
  json["seconds"] = played.seconds;
  return json;
}

// The store after a step, as far as the reports show it: the features'
// properties, and what the step set, changed or expects. A whole copy per
// step would grow with the steps times the properties.
Properties ShownAfter(const Step& step, const StepResult& played, const Properties& store) {
  Properties shown;
  // A name that is not in the store adds nothing, so a property that was removed or never set is
  // simply absent from the result.
  const auto keep = [&](const std::u16string& name) {
    if (const auto found = store.find(name); found != store.end()) shown.insert(*found);
  };
  for (const FeatureRow& feature : Features()) {
    const std::u16string id = Utf16(feature.id);
    for (const std::u16string& name : {sim::CheckboxOf(id), sim::ActionStateOf(id), sim::InstallStateOf(id)})
      keep(name);
  }
  for (const auto& [name, value] : step.set) keep(name);
  // Reads played.changes, so Play must fill that in before it calls this function.
  for (const Change& change : played.changes) keep(change.name);
  for (const auto& [name, value] : step.expect.properties) keep(name);
  return shown;
}

// An expected or actual value as the trace, the JUnit report and the unmet line show it.
std::string Shown(const Json& value) { return EscapeC1(value.dump()); }

// Gives the leading space as well, so calls can be strung together right after a tag name. Only
// the value is escaped; the name must already be a valid XML name.
std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + XmlEscape(value) + "\"";
}

std::string Attribute(const char* name, std::size_t value) { return Attribute(name, std::to_string(value)); }

// The suite of a file that could not be played: one case, in error.
std::string ErroredSuite(const ScenarioResult& result) {
  // The one test and one error written here match what JunitReport adds to its totals for such a
  // result.
  const std::string file = ReportPath(result.file);
  return "  <testsuite" + Attribute("name", file) + Attribute("file", file) + Attribute("tests", 1) +
         Attribute("failures", 0) + Attribute("errors", 1) + Attribute("skipped", 0) + Attribute("time", Seconds(0)) +
         ">\n    <testcase" + Attribute("classname", file) + Attribute("name", "the scenario file") +
         Attribute("time", Seconds(0)) + ">\n      <error" + Attribute("type", "scenario not played") +
         Attribute("message", result.error) + "/>\n    </testcase>\n  </testsuite>\n";
}

std::string PlayedSuite(const ScenarioResult& result) {
  const Scenario& scenario = *result.scenario;
  const std::string file = ReportPath(scenario.file);
  // One failure at most, since play stops there. With five steps and the third unmet, three were
  // played: the suite has 5 tests, 1 failure and 2 skipped.
  const std::size_t failures = result.passed() ? 0 : 1;
  const std::size_t skipped = scenario.steps.size() - result.steps.size();
  std::string suite = "  <testsuite" + Attribute("name", scenario.name) + Attribute("file", file) +
                      Attribute("tests", scenario.steps.size()) + Attribute("failures", failures) +
                      Attribute("errors", 0) + Attribute("skipped", skipped) +
                      Attribute("time", Seconds(result.seconds)) + ">\n";
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const double seconds = i < result.steps.size() ? result.steps[i].seconds : 0;
    suite += "    <testcase" + Attribute("classname", file) + Attribute("name", StepTitle(result, i)) +
             Attribute("time", Seconds(seconds)) + ">\n";
    if (i >= result.steps.size()) {
      suite += "      <skipped message=\"not reached: an earlier step failed\"/>\n    </testcase>\n";
      // The steps after this one were not played either, but each still gets its own case, so that
      // the number of cases equals the "tests" attribute.
      continue;
    }
    if (const auto& unmet = result.steps[i].unmet) {
      suite += "      <failure" + Attribute("type", "unmet expectation") +
               Attribute("message",
                         unmet->what + ": expected " + Shown(unmet->expected) + ", actual " + Shown(unmet->actual)) +
               ">" + XmlEscape("expected " + Shown(unmet->expected) + "\nactual   " + Shown(unmet->actual)) +
               "</failure>\n";
    }
    // The step's trace goes into the report whether the step held or failed, so a failure can be
    // read together with its events.
    suite += "      <system-out>" + XmlEscape(FormatStep(result, i, Paint{})) + "</system-out>\n    </testcase>\n";
  }
  return suite + "  </testsuite>\n";
}

}  // namespace

bool ScenarioResult::passed() const {
  // Comparing the sizes is not enough: when the very last step fails, all steps were played, and
  // only its unmet expectation shows the failure.
  return scenario != nullptr && steps.size() == scenario->steps.size() && (steps.empty() || !steps.back().unmet);
}

// Plays the steps in order on a session whose properties carry over from step to step. Without
// check, expectations are not looked at, so no step can stop the play and the result is marked as
// recorded. The observer is called for the failing step too, before the loop ends.
ScenarioResult Play(Session& session, const Scenario& scenario, bool check, const StepObserver& observer) {
  const Clock::time_point start = Clock::now();
  ScenarioResult result;
  result.file = scenario.file;
  result.scenario = &scenario;
  result.realComputer = session.realComputer();
  result.recorded = !check;
  session.SetComputer(scenario.computer);
  // The events that UserSet returns are dropped here, because the heading lists the starting
  // properties; those of a step are kept as part of its trace.
  for (const auto& [name, value] : scenario.properties) session.UserSet(name, value);
  // Taken after the starting properties are set, so that they do not appear among the changes made
  // by the scenario.
  result.before = session.properties();
  // A working copy that gathers the steps' changes. If step 2 changes the language and step 4 a
  // product, step 4 runs with both, while the scenario keeps its starting computer for the
  // reports.
  Computer computer = scenario.computer;
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Clock::time_point stepStart = Clock::now();
    const Step& step = scenario.steps[i];
    StepResult played;
    // The order within a step is fixed: the computer first, then the user's settings, then the
    // action, which therefore sees both. A click depends on it, as its checkbox must hold the new
    // value before the handler runs.
    if (step.computer) {
      step.computer->ApplyTo(&computer);
      session.SetComputer(computer);
      played.computer = computer;
      played.events.push_back(Event::Note(session.realComputer() ? "computer unchanged: " + std::string(kRealComputer)
                                                                 : "computer " + Describe(computer)));
    }
    for (const auto& [name, value] : step.set) played.events.push_back(session.UserSet(name, value));
    if (step.action != nullptr) {
      ActionRun run = session.Run(*step.action, step.host);
      played.result = run.result;
      for (Event& event : run.events) played.events.push_back(std::move(event));
      // Set against the store right after the run, before another step can touch it. A step
      // without an action keeps an empty list.
      played.changes = Changes(run.written, session.properties());
    }
    played.after = ShownAfter(step, played, session.properties());
    // Comes after the action and its events are in place, since Check reads them from played and
    // adds to played.met.
    if (check) played.unmet = Check(step, session, &played);
    // Includes the time of the check but not that of the observer, so slow output does not count
    // against the step.
    played.seconds = SecondsSince(stepStart);
    result.steps.push_back(std::move(played));
    // The step is stored first, because the observer is given the index and looks the step up in
    // the result.
    if (observer) observer(result, i);
    if (result.steps.back().unmet) break;
  }
  result.after = session.properties();
  result.seconds = SecondsSince(start);
  return result;
}

// Leaves the scenario null, which makes passed() false and sends the reports down their path for
// files that could not be played.
ScenarioResult Errored(const std::string& file, const std::string& error) {
  ScenarioResult result;
  result.file = file;
  result.error = error;
  return result;
}

// Like the other text functions for the trace, needs a result with a scenario; one made by Errored
// has none.
std::string FormatHeading(const ScenarioResult& result, const Paint& paint) {
  const Scenario& scenario = *result.scenario;
  std::string text = paint(Tone::kHeading, "== " + Plain(scenario.file) + ": " + Plain(scenario.name)) + "\n";
  text += kIndent + "computer " + (result.realComputer ? std::string(kRealComputer) : Describe(scenario.computer)) +
          "\n";
  for (const auto& [name, value] : scenario.properties) {
    text += kIndent + "start    " + Plain(Utf8(name)) + " = " + ValueText(value) + "\n";
  }
  return text;
}

std::string FormatStep(const ScenarioResult& result, std::size_t step, const Paint& paint) {
  // The index must be that of a played step, so it has to be below result.steps.size(), not just
  // below the scenario's number of steps.
  const StepResult& played = result.steps[step];
  std::string text = "-- " + Plain(StepTitle(result, step)) + "\n";
  for (const Event& event : played.events) text += FormatEvent(event, kIndent);
  if (played.result) text += kIndent + "result   " + ResultName(*played.result) + "\n";
  if (!played.met.empty()) {
    std::string met;
    std::size_t properties = 0;
    for (const std::string& what : played.met) {
      // Property checks are counted rather than named, to keep the line short; the 9 is the length
      // of "property " with its space. Met checks of the result and three properties read "result,
      // 3 properties".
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
    text += kIndent + paint(Tone::kFailed, "UNMET") + "    " + Plain(played.unmet->what) + "\n";
    text += kIndent + "         expected " + Shown(played.unmet->expected) + "\n";
    text += kIndent + "         actual   " + Shown(played.unmet->actual) + "\n";
  }
  return text;
}

std::string FormatEnd(const ScenarioResult& result, const Paint& paint) {
  std::string text = "-- properties changed by the scenario\n" +
                     FormatChanges(Changes(result.before, result.after), kIndent);
  const std::string name = Plain(result.scenario->name);
  // Has to be asked before passed(): a recorded scenario has no unmet step and would otherwise be
  // reported as passed without a single check.
  if (result.recorded) return text + paint(Tone::kPassed, "== recorded: " + name) + "\n\n";
  if (result.passed()) return text + paint(Tone::kPassed, "== passed: " + name) + "\n\n";
  // The last step played is the one that failed, so its index is the size less one.
  return text +
         paint(Tone::kFailed, "== FAILED: " + name + ", at step " + Plain(StepTitle(result, result.steps.size() - 1))) +
         "\n\n";
}

std::string UnmetLine(const ScenarioResult& result) {
  // Call it only for a scenario that failed at a step: both the last step and its unmet
  // expectation are read without a test.
  const Unmet& unmet = *result.steps.back().unmet;
  // What an expectation names (a property, a key) may hold any character: one line, shown plainly.
  return Plain(PlaceText(*result.scenario, unmet.place) + ": step " + StepTitle(result, result.steps.size() - 1) +
               ": " + unmet.what + ": expected " + Shown(unmet.expected) + ", actual " + Shown(unmet.actual));
}

Counts Count(const std::vector<ScenarioResult>& results) {
  Counts counts;
  // The conditional picks which counter to raise. A file that could not be played has no scenario,
  // so it counts as failed.
  for (const ScenarioResult& result : results) ++(result.passed() ? counts.passed : counts.failed);
  return counts;
}

std::string CountLine(const Counts& counts) {
  return std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed";
}

Json ResultsJson(const std::vector<ScenarioResult>& results) {
  Json scenarios = Json::array();
  for (const ScenarioResult& result : results) {
    if (result.scenario == nullptr) {
      // Has the same keys as the entry of a played scenario, so a reader need not treat it as a
      // special case; "error" is text here and null there.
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
  // "passed" follows from the failures alone, so an empty list of results gives true with both
  // counts at 0.
  return {{"format", kJsonFormat},
          {"passed", counts.failed == 0},
          {"counts", {{"passed", counts.passed}, {"failed", counts.failed}}},
          {"scenarios", scenarios}};
}

std::string XmlEscape(const std::string& utf8) {
  // A CI system shows names and messages as they are: a format character is
  // written as an escape, so that it cannot reorder what stands around it.
  const std::string valid = EscapeFormat(Utf8(Utf16(utf8)));
  std::string out;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const char c = valid[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      // Line breaks and tabs are written as references because an XML parser turns raw ones inside
      // an attribute value into spaces, which would run the lines of a message together.
      case '\n':
        out += "&#10;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default: {
        // Works on UTF-8 bytes, so a character may take several turns or be taken in one with i
        // moved on. A missing next byte reads as 0, which fails the range tests below.
        const auto byte = static_cast<unsigned char>(c);
        const auto next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
        char reference[8];
        if (byte < 0x20) {
          // XML 1.0 has no place for the other C0 controls, nor for U+FFFE and U+FFFF.
          out += "\xEF\xBF\xBD";
        } else if (byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
          // Allowed, but a terminal acts on them: written as references.
          std::snprintf(reference, sizeof reference, "&#x%X;", byte == 0x7F ? 0x7Fu : static_cast<unsigned>(next));
          // U+0080 to U+009F are the byte C2 followed by a byte equal to the code point: C2 85 is
          // U+0085 and becomes "&#x85;". The second byte is then skipped, while 7F stands alone
          // and skips nothing.
          out += reference;
          i += byte == 0x7F ? 0 : 1;
        } else if (valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
                   (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
          // EF BF BE and EF BF BF are U+FFFE and U+FFFF; the replacement is U+FFFD, and the two
          // remaining bytes are skipped.
          out += "\xEF\xBF\xBD";
          i += 2;
        } else {
          out += c;
        }
      }
    }
  }
  return out;
}

// Adds up the totals by the same rules that the suites use for their own attributes. A change to
// how PlayedSuite or ErroredSuite counts must be made here too, or the sums will not agree.
std::string JunitReport(const std::vector<ScenarioResult>& results) {
  std::size_t tests = 0;
  std::size_t failures = 0;
  std::size_t errors = 0;
  std::size_t skipped = 0;
  double seconds = 0;
  std::string suites;
  for (const ScenarioResult& result : results) {
    seconds += result.seconds;
    if (result.scenario == nullptr) {
      ++tests;
      ++errors;
      suites += ErroredSuite(result);
      continue;
    }
    tests += result.scenario->steps.size();
    failures += result.passed() ? 0 : 1;
    skipped += result.scenario->steps.size() - result.steps.size();
    suites += PlayedSuite(result);
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + Attribute("name", "kvhost") +
         Attribute("tests", tests) + Attribute("failures", failures) + Attribute("errors", errors) +
         Attribute("skipped", skipped) + Attribute("time", Seconds(seconds)) + ">\n" + suites + "</testsuites>\n";
}

std::string ReportPath(const std::string& file) {
  namespace fs = std::filesystem;
  fs::path path = fs::u8path(file);
  std::error_code error;
  // If the current directory cannot be found, the path is kept as given instead of failing the
  // report.
  const fs::path here = fs::current_path(error);
  if (!error && path.is_absolute()) {
    const fs::path relative = path.lexically_relative(here);
    // Shortens only what lies under the current directory. From /work, /work/a/b.json becomes
    // a/b.json, while /other/b.json would start with ".." and stays absolute.
    if (!relative.empty() && *relative.begin() != "..") path = relative;
  }
  // The generic form uses forward slashes on Windows too, so reports name a file the same way on
  // both systems.
  return path.lexically_normal().generic_u8string();
}

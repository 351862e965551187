/*
 * Writes a played scenario as text for people: a heading, a block for each step and a closing
 * line, plus a one-line summary of a failure and the count of the run. The heading, step and end
 * texts finish with their own line feeds and can be joined as they are, while UnmetLine and
 * CountLine return a bare line. Everything but CountLine reads the scenario through its pointer,
 * so a result without one must not be passed here. Labels are padded by hand to the nine-character
 * column that the event lines use.
 */
#include "RunTrace.h"

#include "Catalog.h"
#include "Shared.h"
#include "Text.h"

namespace kvhost {

namespace {

using Tone = Paint::Tone;

const std::string kIndent = "   ";

}  // namespace

std::string FormatHeading(const ScenarioResult& result, const Paint& paint) {
  const Scenario& scenario = *result.scenario;
  std::string text = paint(Tone::kHeading, "== " + Plain(scenario.file) + ": " + Plain(scenario.name)) + "\n";
  text += kIndent + "computer " + (result.realComputer ? std::string(kRealComputerText) : Describe(scenario.computer)) +
          "\n";
  for (const auto& [name, value] : scenario.properties) {
    text += kIndent + "start    " + Plain(Utf8(name)) + " = " + ValueText(value) + "\n";
  }
  return text;
}

std::string FormatStep(const ScenarioResult& result, std::size_t step, const Paint& paint) {
  const StepResult& played = result.Played(step);
  std::string text = "-- " + Plain(StepTitle(result, step)) + "\n";
  for (const Event& event : played.events) AppendEvent(event, kIndent, &text);
  if (played.result) text += kIndent + "result   " + ResultName(*played.result) + "\n";
  if (!played.met.empty()) {
    std::string met;
    std::size_t properties = 0;
    for (const std::string& what : played.met) {
      // The nine characters compared are "property" and its space. Such entries are counted
      // instead of listed, and the count comes last wherever they stood: "property A", "result",
      // "property B" gives "result, 2 properties".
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
    const Unmet& unmet = *played.unmet;
    // Only the word is painted and the padding stays outside, so the column is equally wide with
    // colours on or off.
    text += kIndent + paint(Tone::kFailed, "UNMET") + "    " + Plain(unmet.what) + ", at " +
            Plain(PlaceText(*result.scenario, unmet.place)) + "\n";
    text += kIndent + "         expected " + ComparedText(unmet.expected) + "\n";
    text += kIndent + "         actual   " + ActualText(unmet) + "\n";
  }
  return text;
}

std::string FormatEnd(const ScenarioResult& result, const Paint& paint) {
  std::string text = "-- properties changed by the scenario\n" +
                     FormatChanges(Changes(result.before, result.after), kIndent);
  const std::string name = Plain(result.scenario->name);
  // Tested before passed(), so a recorded scenario is reported as recorded whatever its
  // expectations gave.
  if (result.recorded) return text + paint(Tone::kPassed, "== recorded: " + name) + "\n\n";
  if (result.passed()) return text + paint(Tone::kPassed, "== passed: " + name) + "\n\n";
  // The last step played is named as the failed one, which needs at least one played step.
  return text +
         paint(Tone::kFailed, "== FAILED: " + name + ", at step " + Plain(StepTitle(result, result.played() - 1))) +
         "\n\n";
}

// Requires a result with at least one played step whose last one holds an unmet expectation: both
// are dereferenced without a test.
std::string UnmetLine(const ScenarioResult& result) {
  const Unmet& unmet = *result.steps.back().unmet;
  // What an expectation names (a property, a key) may hold any character: one line, shown plainly.
  return Plain(PlaceText(*result.scenario, unmet.place) + ": step " + StepTitle(result, result.played() - 1) + ": " +
               unmet.what + ": expected " + ComparedText(unmet.expected) + ", actual " + ActualText(unmet));
}

std::string CountLine(const Counts& counts) {
  return std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed";
}

}  // namespace kvhost

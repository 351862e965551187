/*
 * Turns the results of a run into one JUnit XML string. Each result becomes a suite: a file
 * without a scenario yields a single case in error, a played one yields a case per step, whether
 * reached or not. The suites are built first while the totals add up, because the opening tag that
 * carries the totals stands before them. Values reach the markup through XmlEscape.
 */
#include "Junit.h"

#include <cstdio>

#include "Markup.h"
#include "RunTrace.h"
#include "Shared.h"
#include "Text.h"

namespace kvhost {

namespace {

// Fixed notation with six decimals, so 0.25 gives "0.250000" and a short step never turns into an
// exponent.
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + XmlEscape(value) + "\"";
}

// A literal 0 comes here too: its conversion to size_t ranks above building a std::string from a
// null pointer.
std::string Attribute(const char* name, std::size_t value) { return Attribute(name, std::to_string(value)); }

// The suite of a file that could not be played: one case, in error.
std::string ErroredSuite(const ScenarioResult& result) {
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
  const std::size_t failures = result.passed() ? 0 : 1;
  // Unsigned, so it relies on the played steps never outnumbering the scenario's. With five steps
  // of which three were played, the last one unmet, the suite says tests 5, failures 1, skipped 2.
  const std::size_t skipped = scenario.steps.size() - result.steps.size();
  std::string suite = "  <testsuite" + Attribute("name", scenario.name) + Attribute("file", file) +
                      Attribute("tests", scenario.steps.size()) + Attribute("failures", failures) +
                      Attribute("errors", 0) + Attribute("skipped", skipped) +
                      Attribute("time", Seconds(result.seconds)) + ">\n";
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const double seconds = i < result.steps.size() ? result.steps[i].seconds : 0;
    suite += "    <testcase" + Attribute("classname", file) + Attribute("name", StepTitle(result, i)) +
             Attribute("time", Seconds(seconds)) + ">\n";
    // A step not reached has no entry in result.steps, so the loop moves on before the lines below
    // index it.
    if (i >= result.steps.size()) {
      suite += "      <skipped message=\"not reached: an earlier step failed\"/>\n    </testcase>\n";
      continue;
    }
    if (const auto& unmet = result.steps[i].unmet) {
      const std::string expected = ComparedText(unmet->expected);
      const std::string actual = ActualText(*unmet);
      // The line feed between the two values leaves XmlEscape as a character reference; the
      // padding after "actual" lines them up.
      suite += "      <failure" + Attribute("type", "unmet expectation") + Attribute("message", UnmetLine(result)) +
               ">" + XmlEscape("expected " + expected + "\nactual   " + actual) + "</failure>\n";
    }
    suite += "      <system-out>" + XmlEscape(FormatStep(result, i, Paint{})) + "</system-out>\n    </testcase>\n";
  }
  return suite + "  </testsuite>\n";
}

}  // namespace

std::string JunitReport(const std::vector<ScenarioResult>& results, const JunitProperties& properties) {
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
    // These sums repeat what PlayedSuite writes on its own suite: a change to the counting there
    // must be made here as well.
    tests += result.scenario->steps.size();
    failures += result.passed() ? 0 : 1;
    skipped += result.scenario->steps.size() - result.steps.size();
    suites += PlayedSuite(result);
  }
  std::string run;
  for (const auto& [name, value] : properties)
    run += "    <property" + Attribute("name", name) + Attribute("value", value) + "/>\n";
  // Without properties the element is left out altogether.
  if (!run.empty()) run = "  <properties>\n" + run + "  </properties>\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + Attribute("name", "kvhost") +
         Attribute("tests", tests) + Attribute("failures", failures) + Attribute("errors", errors) +
         Attribute("skipped", skipped) + Attribute("time", Seconds(seconds)) + ">\n" + run + suites + "</testsuites>\n";
}

}  // namespace kvhost

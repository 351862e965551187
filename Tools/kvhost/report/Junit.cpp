#include "Junit.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "RunTrace.h"
#include "Text.h"

namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + XmlEscape(value) + "\"";
}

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
      continue;
    }
    if (const auto& unmet = result.steps[i].unmet) {
      suite += "      <failure" + Attribute("type", "unmet expectation") +
               Attribute("message",
                         unmet->what + ": expected " + Shown(unmet->expected) + ", actual " + Shown(unmet->actual)) +
               ">" + XmlEscape("expected " + Shown(unmet->expected) + "\nactual   " + Shown(unmet->actual)) +
               "</failure>\n";
    }
    suite += "      <system-out>" + XmlEscape(FormatStep(result, i, Paint{})) + "</system-out>\n    </testcase>\n";
  }
  return suite + "  </testsuite>\n";
}

}  // namespace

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
        const auto byte = static_cast<unsigned char>(c);
        const auto next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
        char reference[8];
        if (byte < 0x20) {
          // XML 1.0 has no place for the other C0 controls, nor for U+FFFE and U+FFFF.
          out += "\xEF\xBF\xBD";
        } else if (byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
          // Allowed, but a terminal acts on them: written as references.
          std::snprintf(reference, sizeof reference, "&#x%X;", byte == 0x7F ? 0x7Fu : static_cast<unsigned>(next));
          out += reference;
          i += byte == 0x7F ? 0 : 1;
        } else if (valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
                   (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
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
  const fs::path here = fs::current_path(error);
  if (!error && path.is_absolute()) {
    const fs::path relative = path.lexically_relative(here);
    if (!relative.empty() && *relative.begin() != "..") path = relative;
  }
  return path.lexically_normal().generic_u8string();
}

// Playing scenarios: each step on the session, its expectations checked as
// soon as it has run; a scenario stops at its first unmet expectation.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Scenario.h"
#include "Session.h"
#include "Trace.h"

struct Unmet {
  std::string what;  // "property FEATURE[TavroWS].actionState", "log lines"...
  Json expected;
  Json actual;
};

struct StepResult {
  std::vector<Event> events;  // the user's settings, then the action's events
  std::optional<HRESULT> result;
  std::vector<std::string> met;  // what was checked and held
  std::optional<Unmet> unmet;
};

struct ScenarioResult {
  const Scenario* scenario = nullptr;
  std::vector<StepResult> steps;  // those played; the rest were not reached
  Properties before;
  Properties after;
  bool passed() const;
};

// Called after each step, for a trace that grows as the scenario plays.
using StepObserver = std::function<void(const ScenarioResult& so_far, std::size_t step)>;

ScenarioResult Play(Session& session, const Scenario& scenario, const StepObserver& observer);

// The trace of a scenario as text: its heading, each step, its end.
std::string FormatHeading(const Scenario& scenario, bool realComputer);
std::string FormatStep(const ScenarioResult& result, std::size_t step);
std::string FormatEnd(const ScenarioResult& result);
// One line for the error stream: which step and which expectation.
std::string UnmetLine(const ScenarioResult& result);

Json ResultsJson(const std::vector<ScenarioResult>& results);
std::string JunitReport(const std::vector<ScenarioResult>& results);
// Text fit for XML content and attribute values; characters XML cannot hold become U+FFFD.
std::string XmlEscape(const std::string& utf8);

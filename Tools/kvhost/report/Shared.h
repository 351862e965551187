// What kvhost's reports write alike, in one place for every printer (the
// traces, JSON, JUnit, the tables, the diff and the pages): the names, lines
// and JSON of events, the computer and the changes; the values expectations
// compare; a step's title and a file's path as reports name them; the
// terminal's colours. A printer includes this, never another printer for a
// part of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Changes.h"
#include "Computer.h"
#include "Explore.h"
#include "Host.h"
#include "JsonText.h"
#include "Play.h"
#include "Session.h"

namespace kvhost {

// "48 (OK button, warning icon)".
std::string StyleText(LONG style);

// Colour for a terminal: each tone is an ANSI colour when on, nothing when off.
struct Paint {
  enum class Tone { kHeading, kPassed, kFailed, kMarked };  // kMarked: shown in reverse, as changed characters
  bool on = false;
  std::string operator()(Tone tone, const std::string& text) const;
};

// The event's type as JSON and the tables name it: "write", "log"...
const char* EventType(Event::Kind kind);

// The trace's lines. The event as one or two lines, each starting with
// `indent` and ending in a line feed, appended to `out`.
void AppendEvent(const Event& event, const std::string& indent, std::string* out);
// The events of a run and its result.
std::string FormatRun(const ActionRun& run, const std::string& indent);
std::string FormatChanges(const std::vector<Change>& changes, const std::string& indent);

// The tables' lines: one per event of an outcome, and its result: `log "TAVROWS = 'true'"`.
std::vector<std::string> OutcomeLines(const Outcome& outcome);
// The events' lines alone.
std::vector<std::string> EventLines(const std::vector<Event>& events);

// The JSON of what kvhost records, the same in every document it writes. The
// computer as fields: products and their states, the Windows version, the
// language and the language of the texts.
Json ComputerJson(const Computer& computer);
// {"real": true}: the module saw the machine kvhost runs on.
Json RealComputerJson();
Json EventJson(const Event& event);
Json ChangesJson(const std::vector<Change>& changes);
Json ClassJson(const Input& input, std::size_t which);
Json OutcomeJson(const Outcome& outcome);
// What an expectation compares, as the reports write it: a result's name, a
// verdict or a property's value (null: none), a list of texts, or message
// boxes as objects of the parts they give.
Json ComparedJson(const Compared& compared);
// An expected or actual value as the trace, the JUnit report and the unmet line show it.
std::string Shown(const Json& value);
// An expected or actual value as people read it: as Shown shows its JSON, a
// property that is not set as "(not set)".
std::string ComparedText(const Compared& value);
// The actual value of an unmet expectation, and its note.
std::string ActualText(const Unmet& unmet);

// "2. Client features, click TAVROWS": a step as the trace numbers it.
std::string StepTitle(const ScenarioResult& result, std::size_t step);
// A file's path as reports name it: relative to the working directory where
// it lies below it, with forward slashes.
std::string ReportPath(const std::string& file);

}  // namespace kvhost

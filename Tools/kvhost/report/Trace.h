// What kvhost shows of a run as text: each event as a line, the result and
// the properties that changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Changes.h"
#include "Host.h"
#include "Session.h"

namespace kvhost {

// "48 (OK button, warning icon)".
std::string StyleText(LONG style);

// Colour for a terminal: each tone is an ANSI colour when on, nothing when off.
struct Paint {
  enum class Tone { kHeading, kPassed, kFailed };
  bool on = false;
  std::string operator()(Tone tone, const std::string& text) const;
};

// The event's type as JSON and the tables name it: "write", "log"...
const char* EventType(Event::Kind kind);
// The event as one or two lines, each starting with `indent` and ending in a line feed.
std::string FormatEvent(const Event& event, const std::string& indent);
// The events of a run and its result.
std::string FormatRun(const ActionRun& run, const std::string& indent);

std::string FormatChanges(const std::vector<Change>& changes, const std::string& indent);

}  // namespace kvhost

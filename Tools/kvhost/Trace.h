// What kvhost shows of a run: each event as a line of text or as JSON, and
// the properties that changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Computer.h"
#include "Host.h"
#include "JsonText.h"
#include "Session.h"

// The version of kvhost's JSON output: it goes up when a field changes its
// meaning or goes away; new fields come without it.
constexpr int kJsonFormat = 1;

// A property value as users read it: a JSON string, or (not set).
std::string ValueText(const std::optional<std::u16string>& value);
// The same in a step's label, where a long value is cut short:
// "aaaa..." (5000 characters). The trace's lines show it whole.
std::string LabelValue(const std::optional<std::u16string>& value);
Json ValueJson(const std::optional<std::u16string>& value);
// The computer as fields: products and their states, the Windows version, the
// language and the language of the texts.
Json ComputerJson(const Computer& computer);
// {"real": true}: the module saw the machine kvhost runs on.
Json RealComputerJson();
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
Json EventJson(const Event& event);
// The events of a run and its result.
std::string FormatRun(const ActionRun& run, const std::string& indent);

struct Change {
  std::u16string name;
  std::optional<std::u16string> before;
  std::optional<std::u16string> after;
};
std::vector<Change> Changes(const Properties& before, const Properties& after);
// The same for an action, from what it wrote: in time of the writes, not of the store.
std::vector<Change> Changes(const PropertyJournal& written, const Properties& after);
std::string FormatChanges(const std::vector<Change>& changes, const std::string& indent);
Json ChangesJson(const std::vector<Change>& changes);

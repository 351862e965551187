// What kvhost shows of a run: each event as a line of text or as JSON, and
// the properties that changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Host.h"
#include "Session.h"

using Json = nlohmann::ordered_json;

// A property value as users read it: a JSON string, or (not set).
std::string ValueText(const std::optional<std::u16string>& value);
Json ValueJson(const std::optional<std::u16string>& value);
// "48 (OK button, warning icon)".
std::string StyleText(LONG style);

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
std::string FormatChanges(const std::vector<Change>& changes, const std::string& indent);
Json ChangesJson(const std::vector<Change>& changes);

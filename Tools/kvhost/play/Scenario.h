// Scenario files: a computer, starting properties and the steps that a user
// and the SetupHost take, each with what it must lead to. Read from JSON and
// checked whole before anything is played.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Catalog.h"
#include "Computer.h"
#include "Errors.h"
#include "JsonText.h"
#include "Names.h"
#include "Session.h"
#include "Text.h"

namespace kvhost {

using PropertyValue = std::optional<std::u16string>;  // none: not set
using PropertyList = std::vector<std::pair<std::u16string, PropertyValue>>;

// A message box: as an expectation gives it, where a part left out is not
// compared, or as the module showed it, with every part.
struct MessageParts {
  std::optional<std::u16string> caption;
  std::optional<std::u16string> text;
  std::optional<LONG> style;
};

// What a step must lead to; only what is given is checked. Lists are whole:
// the log lines, message boxes and dialogs of the step, in order.
struct Expectations {
  std::optional<HRESULT> result;  // named in the file: S_OK, E_INVALIDARG, 0x80004005...
  std::optional<bool> verdict;
  std::optional<std::vector<std::u16string>> log;
  std::optional<std::vector<MessageParts>> messages;
  std::optional<std::vector<std::u16string>> dialogs;
  PropertyList properties;  // the store after the step
};

// A long scenario keeps every step while it plays: what few steps hold (a
// page's name, a change of the computer) is held apart, shared or not at all.
struct Step {
  std::string label;
  // Where the step stands in the file ("steps[0].clicks[1]"; PointerOf gives
  // it as a JSON pointer). A page's check after its validation stands at the
  // page, whose "expect" it is.
  std::string path;
  // The entry of the file's "steps" it comes from, and that page's name, one
  // for all of its steps, when it is a page.
  std::size_t entry = 0;
  std::shared_ptr<const std::string> page;
  bool pageCheck = false;
  std::shared_ptr<const ComputerChange> computer;
  PropertyList set;  // what the user or the SetupHost sets before the action
  const sim::ActionRow* action = nullptr;
  HostBehaviour host;
  bool expects = false;  // the step has an "expect"
  Expectations expect;
};

struct Scenario {
  std::string file;
  std::string name;
  std::optional<std::string> description;
  Computer computer;
  PropertyList properties;
  std::set<std::string> extraProperties;  // names kvhost does not know, named on purpose
  std::vector<Step> steps;                // numbered from 1 in traces and errors
  // The file's text: where a place stands is found in it when a message
  // names the place, which only an error or an unmet expectation does. A
  // run's steps keep their text, not a position for every value.
  std::string text;
  mutable std::optional<JsonPlaces> places;  // found at the first place named
};

// What a scenario file may hold beyond what any JSON file may (JsonText.h),
// each refused with a message of its own. Real scenarios are a few kilobytes
// of a few dozen steps; the caps keep a file fed by mistake (a log, a
// generated monster) to a second.
constexpr std::size_t kMaxSteps = 100000;
constexpr std::size_t kMaxProperties = 100000;  // in one object of properties
// The problems of one file that are reported before kvhost stops reading it.
constexpr std::size_t kMaxProblems = 20;

// Where the entries of "steps" are read from: the parsed document, or a
// second pass of the parser, which hands over each entry as it reads it, so
// that the document is never held whole. The second pass costs as much as
// the first; the document takes about six times the text: a file of
// kReadAsParsedBytes or more is read as parsed.
enum class StepReading { kBySize, kFromDocument, kAsParsed };
constexpr std::size_t kReadAsParsedBytes = 256u << 10;

// Reads and checks a scenario file. Throws InputError, a line for each
// problem found (every one, up to kMaxProblems), each beginning
// "FILE:LINE:COLUMN: ", naming the step (counted as the trace counts them)
// and the place in the file ("steps[0].clicks[1].action"). A property's name
// must be one kvhost knows (sim/Names.h) or one of the file's "extraProperties".
Scenario LoadScenario(const std::string& path);
// The same for a text already read, named `path` in messages.
// `reading` is for the tests, which read a file both ways.
Scenario ParseScenario(const std::string& path, std::string text, StepReading reading = StepReading::kBySize);
// A step's place as a JSON pointer: "/steps/0/clicks/1" for "steps[0].clicks[1]".
std::string PointerOf(const std::string& path);
// "FILE:LINE:COLUMN" of a place in the scenario's file.
std::string PlaceText(const Scenario& scenario, const std::string& path);

}  // namespace kvhost

// Expectations from what happened: a scenario rewritten so that each step
// expects what the module did when it was played, for an author to review
// instead of typing the module's texts, and what that changed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "JsonText.h"
#include "Play.h"

namespace kvhost {

// The scenario's document with new expectations. Every step that runs an
// action expects its result, its verdict (KVSuiteExt_Evaluate), its log
// lines, its message boxes, its dialogs (where it opened one or already
// expected some) and its properties: those it expected before, in the order
// the file gave them, with their values now, then those the action changed,
// in the order it first wrote them (none at all: no "properties"). A step
// without an action keeps the properties it expected, with their values now.
// Everything else in the document stays as it was. `result` played every
// step without checking.
Json Recorded(const Scenario& scenario, const ScenarioResult& result);
// The scenario's file `text` (the one it was read from) with the new
// expectations: only the values that differ from what the file holds are
// written, laid out as Layout lays them out where they stand, each format
// character escaped as the trace shows it (\u202e); every other byte of the
// file stays as it was, its layout, its escapes and its line ends included.
std::string RecordedText(const Scenario& scenario, const ScenarioResult& result, const std::string& text);

// What recording a played scenario does to it: the steps whose expectations
// it writes, and each expectation the file held that what the module did
// does not meet, which the recording changes.
struct Recording {
  struct Changed {
    std::size_t step;  // counted from 1, as the trace counts
    Unmet unmet;
  };
  std::size_t steps = 0;
  std::vector<Changed> changed;
};
Recording WhatRecords(const Scenario& scenario, const ScenarioResult& result);
// "FILE: 3 steps recorded, 1 expectation changed: step 9 property KVInstallSummary".
std::string RecordingLine(const std::string& file, const Recording& recording);

}  // namespace kvhost

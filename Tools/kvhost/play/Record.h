// Expectations from what happened: a scenario rewritten so that each step
// expects what the module did when it was played, for an author to review
// instead of typing the module's texts.
#pragma once

#include "JsonText.h"
#include "Play.h"

namespace kvhost {

// The scenario's document with new expectations. Every step that runs an
// action expects its result, its verdict (KVSuiteExt_Evaluate), its log
// lines, its message boxes, its dialogs (where it opened one or already
// expected some) and its properties: those it expected before, with their
// values now, then those the action changed (none at all: no "properties").
// A step without an action keeps
// the properties it expected, with their values now. Everything else in the
// document stays as it was. `result` played every step without checking.
Json Recorded(const Scenario& scenario, const ScenarioResult& result);

}  // namespace kvhost

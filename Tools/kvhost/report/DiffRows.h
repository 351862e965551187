// The differing cases of an action joined into rows, as explore joins
// cases: a row for each way they differ, one across several languages where
// only the languages' own texts change; and two outcomes as lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Diff.h"

namespace kvhost {

// A line of two outcomes: one both sides have (' '), A's alone ('-') or B's alone ('+').
struct DiffLine {
  char mark;
  std::string text;
};

// Both outcomes' lines, aligned as a text diff aligns them (the longest
// common sequence of lines), each side's result last; "(not run)" for a side
// that did not run the case.
std::vector<DiffLine> DiffLines(const std::optional<Outcome>& a, const std::optional<Outcome>& b);

// One language of a row: both outcomes as lines, each log line's echoed input written {NAME}.
struct DiffVariant {
  std::size_t language;  // the class of the language input
  std::vector<DiffLine> lines;
};

// Cases that differ in the same way; in several languages, each in its own texts.
struct DiffRow {
  std::vector<std::uint32_t> cells;
  std::size_t cases = 0;
  std::vector<DiffVariant> variants;  // a language of the row each, in the order of their classes
};

// The rows of an action's differing cases, in the order of their first case.
// A case's key is what both sides do in it and in each other language of the
// same inputs that differs in the same way (the same events, the texts apart,
// and the same lines shared): cases of one key join, across the languages
// too. Each row's variants hold the outcomes with every log line's echoed
// input written {NAME}.
std::vector<DiffRow> DifferenceRows(const ActionDifference& action);

}  // namespace kvhost

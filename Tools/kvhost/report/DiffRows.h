// The differing cases of an action joined into rows, as explore joins
// cases: a row for each way they differ, one across several languages where
// only the languages' own texts change; and two outcomes as lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// Where two lines differ: from the end of what they start with alike to the
// start of what they end with alike, in bytes of each, on whole code points.
struct DiffSpan {
  std::size_t begin = 0;
  std::size_t end = 0;  // past the last differing byte; begin == end where that line has nothing there
};
std::pair<DiffSpan, DiffSpan> DifferingSpans(const std::string& a, const std::string& b);

// For each line, the line of the other side it pairs with: in a run of A's
// lines followed by B's, each of A's with the first of B's of the same subject
// (what stands before its first quoted value, or its first word); kUnpaired
// for the others.
constexpr std::size_t kUnpaired = static_cast<std::size_t>(-1);
std::vector<std::size_t> PairedLines(const std::vector<DiffLine>& lines);
// Where two paired lines differ, within their values.
std::pair<DiffSpan, DiffSpan> PairSpans(const std::string& a, const std::string& b);

// The change a row makes, in one line: each line that only A has beside the
// line of the same subject that only B has, as SUBJECT "what A has" → "what B
// has", a value cut down to the lines of it that differ (its words where it
// has one line); a line that only one side has, with its mark. Parts joined by "; ".
std::string ChangeText(const std::vector<DiffLine>& lines);

// Rows that make the same change, in the order of their first row.
struct DiffChange {
  std::string text;               // ChangeText of the rows' first language
  std::vector<std::size_t> rows;  // into the rows given
  std::size_t cases = 0;
};
std::vector<DiffChange> JoinChanges(const std::vector<DiffRow>& rows);

}  // namespace kvhost

// An exploration as a decision table: cases with the same outcome joined
// into rows, each input of a row a set of its classes ("any" when every
// class gives that outcome), and how a row's cells read. The formats are
// the report's (report/TableFormats.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Explore.h"

namespace kvhost {

struct DecisionRow {
  std::vector<std::uint32_t> cells;  // per input, one bit per class
  std::size_t outcome = 0;           // into DecisionTable::outcomes
  std::size_t cases = 0;
  std::size_t first = 0;  // the first case it holds, for the order of the rows
};

struct DecisionTable {
  std::vector<Outcome> outcomes;  // with each logged value of an input written as {NAME}
  std::vector<DecisionRow> rows;
};

// A case's outcome as the table shows it: in each log line, the value logged
// for an input property ("TAVROWS = 'true'", "Param1: 'blah'") becomes {NAME},
// so that cases differing only in what they echo join one row.
Outcome Generalised(const Outcome& outcome, const std::vector<Input>& inputs, const Case& which);

// Joins rows of one outcome that differ in one input only, input after input,
// until no two can be joined: every row stays a product of class sets. The
// inputs are taken first to last and last to first; the fewer rows win.
DecisionTable MakeTable(const Exploration& exploration);

// "3000 cases in 8 rows", and the action each case runs after, if any.
std::string TableHeading(const Exploration& exploration, const DecisionTable& table);
// Why the space was bounded, and what was read but not varied: a line each.
std::vector<std::string> TableNotes(const Exploration& exploration);
// Every class of the input: a cell that reads "any".
std::uint32_t Full(const Input& input);
// A cell as people read it: any; absent; "true"; any but "true"; absent, "".
std::string CellText(const Input& input, std::uint32_t cell);

}  // namespace kvhost

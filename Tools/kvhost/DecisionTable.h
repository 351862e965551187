// An exploration as a decision table: cases with the same outcome joined
// into rows, each input of a row a set of its classes ("any" when every
// class gives that outcome), written as text, Markdown, CSV or JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Explore.h"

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
// A cell as people read it: any; absent; "true"; any but "true"; absent, "".
std::string CellText(const Input& input, std::uint32_t cell);
// One line per event of an outcome, and its result: `log "TAVROWS = 'true'"`.
std::vector<std::string> OutcomeLines(const Outcome& outcome);
// The events' lines alone.
std::vector<std::string> EventLines(const std::vector<Event>& events);

enum class TableFormat { kText, kMarkdown, kCsv, kJson };
// text, markdown, csv or json; false for anything else.
bool ParseTableFormat(const std::string& name, TableFormat* format);

std::string TableText(const Exploration& exploration, const DecisionTable& table);
std::string TableMarkdown(const Exploration& exploration, const DecisionTable& table);
// A header line, then one line per row; every exploration in one file, the
// action in the first column.
std::string TableCsv(const std::vector<Exploration>& explorations, const std::vector<DecisionTable>& tables);
Json TableJson(const Exploration& exploration, const DecisionTable& table);

// An exploration as a decision table: cases with the same outcome joined
// into rows, each input of a row a set of its classes ("any" when every
// class gives that outcome), and how a row's cells read. The formats are
// the report's (report/TableFormats.h).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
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

// Generalised for many cases of the same inputs: the names and the logged
// values looked for are made once.
class Generaliser {
 public:
  explicit Generaliser(const std::vector<Input>& inputs);
  Outcome operator()(const Outcome& outcome, const Case& which);
  // The inputs whose classes can change what the outcome shows: those whose
  // name its log lines hold, every property input where a name holds a brace
  // (a value written {NAME} could then make another name appear).
  std::vector<std::size_t> Echoed(const Outcome& outcome);

 private:
  struct Echo {
    std::size_t input;
    std::u16string name;
    std::vector<std::u16string> logged[2];  // per separator, per class: NAME = 'value', NAME: 'value'
    std::u16string general[2];              // NAME = '{NAME}', NAME: '{NAME}'
  };
  // What a log line is to the inputs, found once per line: whether it is
  // generalised as it is, in UTF-16 (it and every name and logged value are
  // well-formed), and then which echoes' names it holds (every one where a
  // name holds a brace).
  struct Line {
    bool asIs = false;
    std::vector<std::size_t> named;
  };
  struct TextHash {
    std::size_t operator()(const std::u16string& text) const { return OutcomeTextHash(text); }
  };
  struct TextEqual {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return SameText(a, b); }
  };
  const Line& LineOf(const std::u16string& text);
  void GeneraliseLine(std::u16string* text, const Line& line, const Case& which) const;

  const std::vector<Input>& inputs_;
  std::vector<Echo> echoes_;
  bool braces_ = false;
  bool wellFormed_ = true;  // every name and logged value
  std::unordered_map<std::u16string, Line, TextHash, TextEqual> lines_;
};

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

/*
 * Turns an exploration into a compact table. MakeTable makes one row of each case, with its
 * outcome generalised so that echoed values do not keep cases apart, lets JoinRows merge the rows
 * in both input orders, and keeps the shorter result. A cell is a bit mask over the classes of its
 * input, bit c standing for class c. CellText turns a mask back into words, with Full as the mask
 * that reads "any".
 */
#include "DecisionTable.h"

#include <algorithm>
#include <map>

#include "Text.h"

namespace kvhost {

namespace {

// Each pass clears the lowest set bit, so binary 1010 goes to 1000 and then to 0, which counts 2.
int Bits(std::uint32_t cell) {
  int count = 0;
  for (; cell != 0; cell &= cell - 1) ++count;
  return count;
}

std::string Labels(const Input& input, std::uint32_t cell) {
  std::string text;
  for (std::size_t c = 0; c < input.classes.size(); ++c) {
    if ((cell >> c & 1u) != 0) text += (text.empty() ? "" : ", ") + ClassLabel(input, c);
  }
  return text;
}

// Replaces the first "NAME<separator>'value'" in `text` by "NAME<separator>'{NAME}'".
void Generalise(std::string* text, const std::string& name, const std::string& value) {
  // The second separator is tried only when the first finds nothing, and one replacement ends the
  // call, so a later echo of the same value stays as logged.
  for (const char* separator : {" = ", ": "}) {
    const std::string logged = name + separator + "'" + value + "'";
    if (const std::size_t at = text->find(logged); at != std::string::npos) {
      text->replace(at, logged.size(), name + separator + "'{" + name + "}'");
      return;
    }
  }
}

void GeneraliseLine(std::string* text, const std::vector<Input>& inputs, const Case& which) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    // The other kinds are chosen by state or index and carry no text that a log line could echo.
    if (input.kind != InputKind::kProperty && input.kind != InputKind::kValue) continue;
    // The module logs a value that is not set as the empty string.
    Generalise(text, input.name, Utf8(input.classes[which[i]].value.value_or(u"")));
  }
}

// Joins rows of one outcome that differ in one input only, input after input
// (the last first with `reverse`), until no two can be joined.
std::vector<DecisionRow> JoinRows(std::vector<DecisionRow> rows, std::size_t inputs, bool reverse) {
  // A join on one input can make rows alike that differed before, so the passes go on until one
  // joins nothing. Each join removes a row, which guarantees an end.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t step = 0; step < inputs; ++step) {
      const std::size_t d = reverse ? inputs - 1 - step : step;
      // Rows alike in everything but input d become one, holding the union of their classes of d.
      std::map<std::pair<std::size_t, std::vector<std::uint32_t>>, std::size_t> groups;
      std::vector<DecisionRow> merged;
      for (DecisionRow& row : rows) {
        std::vector<std::uint32_t> key = row.cells;
        // With the cell of d blanked, rows that agree in the other inputs get the same key. The
        // outcome is part of the key, so rows of different outcomes stay apart.
        key[d] = 0;
        const auto [at, added] = groups.emplace(std::make_pair(row.outcome, std::move(key)), merged.size());
        if (added) {
          merged.push_back(std::move(row));
          continue;
        }
        // For example, cells {1, 1} and {1, 2} of one outcome, joined on the second input, become
        // {1, 3} with their case counts added.
        DecisionRow& into = merged[at->second];
        into.cells[d] |= row.cells[d];
        into.cases += row.cases;
        into.first = std::min(into.first, row.first);
        joined = true;
      }
      rows = std::move(merged);
    }
  }
  return rows;
}

}  // namespace

// Three classes give binary 111. Shifting a 32-bit value by 32 is undefined, so that size gets its
// mask directly.
std::uint32_t Full(const Input& input) { return input.classes.size() >= 32 ? ~0u : (1u << input.classes.size()) - 1; }

// Works on a copy and touches only log events that have a value. Written properties and the result
// keep their exact values and still tell cases apart.
Outcome Generalised(const Outcome& outcome, const std::vector<Input>& inputs, const Case& which) {
  Outcome general = outcome;
  for (Event& event : general.events) {
    if (event.kind != Event::Kind::kLog || !event.value) continue;
    std::string text = Utf8(*event.value);
    GeneraliseLine(&text, inputs, which);
    event.value = Utf16(text);
  }
  return general;
}

DecisionTable MakeTable(const Exploration& exploration) {
  DecisionTable table;
  std::map<std::u16string, std::size_t> known;
  for (std::size_t i = 0; i < exploration.cases.size(); ++i) {
    Outcome general =
        Generalised(exploration.outcomes[exploration.outcomeOf[i]], exploration.inputs, exploration.cases[i]);
    // Outcomes are numbered anew, because two that the exploration kept apart can have the same
    // key once generalised.
    const auto [at, added] = known.emplace(OutcomeKey(general), table.outcomes.size());
    if (added) table.outcomes.push_back(std::move(general));
    DecisionRow row;
    for (std::uint8_t c : exploration.cases[i]) row.cells.push_back(1u << c);
    row.outcome = at->second;
    row.cases = 1;
    row.first = i;
    table.rows.push_back(std::move(row));
  }
  // Which rows can be joined depends on the order the inputs are taken in:
  // both ways are tried, and the one with fewer rows kept.
  std::vector<DecisionRow> forward = JoinRows(table.rows, exploration.inputs.size(), /*reverse=*/false);
  // The first call took a copy of the rows because this one still needed them. On a tie in length
  // the forward result is kept.
  std::vector<DecisionRow> backward = JoinRows(std::move(table.rows), exploration.inputs.size(), /*reverse=*/true);
  table.rows = backward.size() < forward.size() ? std::move(backward) : std::move(forward);
  std::sort(table.rows.begin(), table.rows.end(),
            [](const DecisionRow& a, const DecisionRow& b) { return a.first < b.first; });
  return table;
}

std::string TableHeading(const Exploration& exploration, const DecisionTable& table) {
  std::string text = std::to_string(exploration.cases.size()) + (exploration.cases.size() == 1 ? " case" : " cases") +
                     " in " + std::to_string(table.rows.size()) + (table.rows.size() == 1 ? " row" : " rows");
  if (!exploration.after.empty()) text += ", each case after " + exploration.after;
  return text;
}

std::vector<std::string> TableNotes(const Exploration& exploration) {
  std::vector<std::string> notes;
  if (exploration.bounded()) notes.push_back("bounded: " + exploration.note);
  if (!exploration.unvaried.empty()) notes.push_back("read but not varied: " + Join(exploration.unvaried, ", "));
  return notes;
}

// With five classes, a cell of four reads "any but" the fifth, while a cell of two is listed, as
// the other three are not fewer. The test for a full cell comes first, so an input with a single
// class reads "any".
std::string CellText(const Input& input, std::uint32_t cell) {
  const std::uint32_t full = Full(input);
  if (cell == full) return "any";
  const std::uint32_t others = full & ~cell;
  if (Bits(cell) > 1 && Bits(others) < Bits(cell)) return "any but " + Labels(input, others);
  return Labels(input, cell);
}

}  // namespace kvhost

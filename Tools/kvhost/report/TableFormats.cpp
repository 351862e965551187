/*
 * Writes a decision table in four forms: aligned text, Markdown, CSV and JSON. A row holds, for
 * each input, a cell with the set of that input's classes it covers, and the index of its outcome
 * in the table. The text, Markdown and CSV writers turn the outcomes into lines once through
 * LinesOf and look them up by that index; the JSON writer builds an outcome's object for each row.
 * The functions share no state, but they rely on a row's cells standing in the order of the
 * exploration's inputs.
 */
#include "TableFormats.h"

#include <cstdint>
#include <unordered_map>

#include "Shared.h"

#include "Catalog.h"
#include "Text.h"

namespace kvhost {

namespace {

// A cell for Markdown: the pipe would end it.
std::string MarkdownCell(const std::string& text) {
  std::string cell;
  for (char c : text) {
    // Only the pipe gets a backslash: "a|b" becomes "a\|b", and other characters go through as
    // they are.
    if (c == '|') cell += '\\';
    cell += c;
  }
  return cell;
}

// Returns the text as it is unless it holds a comma, a quote or a line break. Then the whole field
// is quoted and each quote inside is doubled, so a"b becomes "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

// Pads by Width, not by the count of bytes. The comparison comes before the subtraction because
// the sizes are unsigned and would wrap; a text already too wide is returned uncut.
std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t has = Width(text);
  return text + std::string(has < width ? width - has : 0, ' ');
}

// The lines of each of a table's outcomes, made once: rows share outcomes.
std::vector<std::vector<std::string>> LinesOf(const DecisionTable& table) {
  std::vector<std::vector<std::string>> lines;
  lines.reserve(table.outcomes.size());
  // Keeps the order of the outcomes, so that a row's outcome index picks its lines.
  for (const Outcome& outcome : table.outcomes) lines.push_back(OutcomeLines(outcome));
  return lines;
}

}  // namespace

std::string TableText(const Exploration& exploration, const DecisionTable& table) {
  const std::vector<Input>& inputs = exploration.inputs;
  struct Cell {
    std::string text;
    std::size_t width;
  };
  // Rows share their cells' classes: each input's cell of each set of classes is written once, row r's
  // cell of input i at cells[r * inputs + i].
  std::vector<std::unordered_map<std::uint32_t, Cell>> written(inputs.size());
  // These point at values inside the maps. An unordered_map leaves its elements in place as it
  // grows, and the vector of maps keeps its size, so the pointers hold to the end of the function.
  // With 3 inputs, row 2's cell of input 1 is at 2 * 3 + 1 = 7.
  std::vector<const Cell*> cells(table.rows.size() * inputs.size());
  std::vector<std::size_t> widths;
  // A column is at least as wide as its heading; the cells below can only widen it.
  for (const Input& input : inputs) widths.push_back(Width(Plain(input.name)));
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::uint32_t classes = table.rows[r].cells[i];
      // One lookup both finds a known set of classes and makes room for a new one; only a new one
      // is written and measured. All widths are final after this pass, which is why no row is put
      // out before it ends.
      auto [at, added] = written[i].try_emplace(classes);
      if (added) {
        at->second.text = CellText(inputs[i], classes);
        at->second.width = Width(at->second.text);
        widths[i] = std::max(widths[i], at->second.width);
      }
      cells[r * inputs.size() + i] = &at->second;
    }
  }
  // Room for the highest row number and its full stop: 12 rows give 2 + 1 = 3, so the first row's
  // "1." gets one space after it.
  const std::size_t number = std::to_string(table.rows.size()).size() + 1;
  std::string text = "== " + exploration.action + ": " + TableHeading(exploration, table) + "\n";
  for (const std::string& note : TableNotes(exploration)) text += "   " + note + "\n";
  std::string header = "   " + Padded("#", number);
  for (std::size_t i = 0; i < inputs.size(); ++i) header += "  " + Padded(Plain(inputs[i].name), widths[i]);
  text += header + "  cases\n";
  // The outcomes' lines, each indented under its row's number.
  std::vector<std::string> shown;
  const std::string indent = "   " + std::string(number, ' ') + "  ";
  for (const std::vector<std::string>& lines : LinesOf(table)) {
    std::string block;
    for (const std::string& line : lines) block.append(indent).append(line).append("\n");
    shown.push_back(std::move(block));
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    text.append("   ").append(Padded(std::to_string(r + 1) + ".", number));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const Cell& cell = *cells[r * inputs.size() + i];
      text.append("  ").append(cell.text);
      // Uses the width measured in the first pass, where Padded would measure the text again for
      // each row.
      if (cell.width < widths[i]) text.append(widths[i] - cell.width, ' ');
    }
    // The count of cases stands last and needs no padding. The outcome's block already ends its
    // own lines.
    text.append("  ").append(std::to_string(table.rows[r].cases)).append("\n").append(shown[table.rows[r].outcome]);
  }
  return text + "\n";
}

std::string TableMarkdown(const Exploration& exploration, const DecisionTable& table) {
  const std::vector<Input>& inputs = exploration.inputs;
  std::string text = "### " + exploration.action + "\n\n" + TableHeading(exploration, table) + ".";
  for (const std::string& note : TableNotes(exploration)) text += " " + MarkdownCell(note) + ".";
  text += "\n\n| # |";
  for (const Input& input : inputs) text += " " + MarkdownCell(Plain(input.name)) + " |";
  text += " What the module does | Cases |\n|---|";
  // The rule needs as many columns as the heading: with 2 inputs, one for "#", two here, and two
  // for the outcome and the cases, 5 in all.
  for (std::size_t i = 0; i < inputs.size(); ++i) text += "---|";
  text += "---|---:|\n";
  std::vector<std::string> shown;
  for (const std::vector<std::string>& lines : LinesOf(table)) {
    std::vector<std::string> cells;
    // Each line is escaped on its own before joining, and "<br>" then keeps the outcome's lines
    // apart within one cell.
    for (const std::string& line : lines) cells.push_back(MarkdownCell(line));
    shown.push_back(Join(cells, "<br>"));
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const DecisionRow& row = table.rows[r];
    text += "| " + std::to_string(r + 1) + " |";
    for (std::size_t i = 0; i < inputs.size(); ++i)
      text += " " + MarkdownCell(CellText(inputs[i], row.cells[i])) + " |";
    text += " " + shown[row.outcome] + " | " + std::to_string(row.cases) + " |\n";
  }
  return text + "\n";
}

// The two lists go together by index: tables[e] must be the table of explorations[e].
std::string TableCsv(const std::vector<Exploration>& explorations, const std::vector<DecisionTable>& tables) {
  // One column per input that any of the actions has, in the order they first come.
  std::vector<std::string> columns;
  for (const Exploration& exploration : explorations) {
    for (const Input& input : exploration.inputs) {
      if (std::find(columns.begin(), columns.end(), input.name) == columns.end()) columns.push_back(input.name);
    }
  }
  std::string text = "action,row,cases";
  for (const std::string& column : columns) text += "," + CsvField(column);
  text += ",outcome,result\n";
  for (std::size_t e = 0; e < explorations.size(); ++e) {
    const Exploration& exploration = explorations[e];
    const std::vector<std::vector<std::string>> shown = LinesOf(tables[e]);
    for (std::size_t r = 0; r < tables[e].rows.size(); ++r) {
      const DecisionRow& row = tables[e].rows[r];
      // The action goes in without CsvField, so it must hold no comma, quote or line break.
      text += exploration.action + "," + std::to_string(r + 1) + "," + std::to_string(row.cases);
      for (const std::string& column : columns) {
        std::string cell;
        for (std::size_t i = 0; i < exploration.inputs.size(); ++i) {
          // Columns are matched by the input's name, as actions differ in their inputs. A column
          // this action lacks keeps the empty cell.
          if (exploration.inputs[i].name == column) cell = CellText(exploration.inputs[i], row.cells[i]);
        }
        text += "," + CsvField(cell);
      }
      // A copy, since the last line is taken off below and other rows may share this outcome.
      std::vector<std::string> lines = shown[row.outcome];
      // Relies on an outcome's last line being its result, led by "result ": "result S_OK" gives
      // "S_OK".
      const std::string result = lines.back().substr(std::string("result ").size());
      lines.pop_back();
      // What remains is one field; with two or more lines it holds line feeds, so CsvField quotes
      // it.
      text += "," + CsvField(Join(lines, "\n")) + "," + result + "\n";
    }
  }
  return text;
}

Json TableJson(const Exploration& exploration, const DecisionTable& table) {
  // Made an array at once, so that a table without rows gives [] and not null.
  Json rows = Json::array();
  for (const DecisionRow& row : table.rows) {
    Json inputs = Json::object();
    for (std::size_t i = 0; i < exploration.inputs.size(); ++i) {
      const Input& input = exploration.inputs[i];
      // A cell with the input's full set says nothing about it, so the row reads "any" in place of
      // a list of every class.
      if (row.cells[i] == Full(input)) {
        inputs[input.name] = "any";
        continue;
      }
      Json classes = Json::array();
      for (std::size_t c = 0; c < input.classes.size(); ++c) {
        // Bit c stands for class c: a cell of 5 (binary 101) lists classes 0 and 2. The shift
        // binds tighter than the "&".
        if ((row.cells[i] >> c & 1u) != 0) classes.push_back(ClassJson(input, c));
      }
      inputs[input.name] = std::move(classes);
    }
    rows.push_back(
        {{"inputs", std::move(inputs)}, {"outcome", OutcomeJson(table.outcomes[row.outcome])}, {"cases", row.cases}});
  }
  return rows;
}

}  // namespace kvhost

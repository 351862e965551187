/*
 * Folds the cases of an exploration into a compact table and writes it in four formats. MakeTable
 * gives every case a row of one-bit cells, numbers the outcomes by their generalised key and lets
 * JoinRows merge rows; the writers then only read the result. Bit c of a cell stands for class c
 * of the input at the same position, so a table has meaning only beside the exploration it was
 * made from. CellText and OutcomeLines supply the wording shared by text, Markdown and CSV, while
 * TableJson keeps classes and events structured.
 */
#include "DecisionTable.h"

#include <algorithm>
#include <map>

#include "Catalog.h"
#include "Text.h"
#include "Trace.h"

namespace {

// Each step clears the lowest set bit, so the loop runs once per class in the cell: 1011 becomes
// 1010, 1000, 0 and counts 3.
int Bits(std::uint32_t cell) {
  int count = 0;
  for (; cell != 0; cell &= cell - 1) ++count;
  return count;
}

// The cell with every class of the input set: three classes give binary 111. Shifting a 32-bit
// value by 32 is undefined in C++, so 32 classes take the other branch.
std::uint32_t Full(const Input& input) { return input.classes.size() >= 32 ? ~0u : (1u << input.classes.size()) - 1; }

std::string Labels(const Input& input, std::uint32_t cell) {
  std::string text;
  for (std::size_t c = 0; c < input.classes.size(); ++c) {
    if ((cell >> c & 1u) != 0) text += (text.empty() ? "" : ", ") + ClassLabel(input, c);
  }
  return text;
}

// Replaces the first "NAME<separator>'value'" in `text` by "NAME<separator>'{NAME}'".
void Generalise(std::string* text, const std::string& name, const std::string& value) {
  for (const char* separator : {" = ", ": "}) {
    const std::string logged = name + separator + "'" + value + "'";
    // The closing quote is part of the match, so the value "test" is not found inside 'test2'. The
    // search ends after one replacement, so an input changes a line at most once.
    if (const std::size_t at = text->find(logged); at != std::string::npos) {
      text->replace(at, logged.size(), name + separator + "'{" + name + "}'");
      return;
    }
  }
}

void GeneraliseLine(std::string* text, const std::vector<Input>& inputs, const Case& which) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    // Only properties and values have a text that a log line could echo; the other kinds carry an
    // enum or an index and leave `value` empty.
    if (input.kind != InputKind::kProperty && input.kind != InputKind::kValue) continue;
    // The module logs a value that is not set as the empty string.
    Generalise(text, input.name, Utf8(input.classes[which[i]].value.value_or(u"")));
  }
}

// A cell for Markdown: the pipe would end it.
std::string MarkdownCell(const std::string& text) {
  std::string cell;
  for (char c : text) {
    if (c == '|') cell += '\\';
    cell += c;
  }
  return cell;
}

// A field with a comma, quote or line break is wrapped in quotes and its inner quotes doubled: a"b
// becomes "a""b". Anything else is written bare.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

std::string Join(const std::vector<std::string>& parts, const std::string& between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

// The width of a text in a terminal's columns, near enough: one per character.
std::size_t Width(const std::string& utf8) {
  std::size_t width = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others are counted; é takes
  // two bytes but one column.
  for (unsigned char c : utf8) width += (c & 0xC0) != 0x80 ? 1 : 0;
  return width;
}

std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t has = Width(text);
  return text + std::string(has < width ? width - has : 0, ' ');
}

// Joins rows of one outcome that differ in one input only, input after input
// (the last first with `reverse`), until no two can be joined.
std::vector<DecisionRow> JoinRows(std::vector<DecisionRow> rows, std::size_t inputs, bool reverse) {
  // Joining on one input can make rows alike that differed before, so passes repeat until one
  // joins nothing. Every join removes a row, which guarantees the end. Rows that differ in two
  // inputs must stay apart, because their union would claim combinations neither of them holds.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t step = 0; step < inputs; ++step) {
      const std::size_t d = reverse ? inputs - 1 - step : step;
      // Rows alike in everything but input d become one, holding the union of their classes of d.
      std::map<std::pair<std::size_t, std::vector<std::uint32_t>>, std::size_t> groups;
      std::vector<DecisionRow> merged;
      for (DecisionRow& row : rows) {
        std::vector<std::uint32_t> key = row.cells;
        // With cell d blanked, two rows share a key exactly when their outcome and all their other
        // cells agree.
        key[d] = 0;
        // merged.size() is the position the row takes if it is the first of its group; for a known
        // key emplace keeps the old position, and `at` leads to the row to join into.
        const auto [at, added] = groups.emplace(std::make_pair(row.outcome, std::move(key)), merged.size());
        if (added) {
          merged.push_back(std::move(row));
          continue;
        }
        DecisionRow& into = merged[at->second];
        into.cells[d] |= row.cells[d];
        into.cases += row.cases;
        // Keeping the smallest case index lets MakeTable put the joined rows back in the order of
        // exploration.
        into.first = std::min(into.first, row.first);
        joined = true;
      }
      rows = std::move(merged);
    }
  }
  return rows;
}

}  // namespace

// Works on a copy and touches log events alone: messages and writes keep their real values, so
// cases that differ in those stay in separate rows.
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

// Rows with cells 01|01, 01|10 and 10|01 and one outcome show the joining: first to last, input 0
// joins the first and third into 11|01, and 01|10 stays as a second row.
DecisionTable MakeTable(const Exploration& exploration) {
  DecisionTable table;
  std::map<std::u16string, std::size_t> known;
  for (std::size_t i = 0; i < exploration.cases.size(); ++i) {
    // The key is taken after generalising. Two explored outcomes that differ only in an echoed
    // value therefore get the same number here, which JoinRows needs to see them as one.
    Outcome general =
        Generalised(exploration.outcomes[exploration.outcomeOf[i]], exploration.inputs, exploration.cases[i]);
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
  std::vector<DecisionRow> backward = JoinRows(std::move(table.rows), exploration.inputs.size(), /*reverse=*/true);
  // On a tie the forward result is kept, so the same exploration gives the same table each time.
  table.rows = backward.size() < forward.size() ? std::move(backward) : std::move(forward);
  // Each case index starts in one row and ends in one joined row, so no two rows share `first` and
  // the order is unambiguous.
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

// A cell is named by its complement when that is shorter. Of five classes, a cell of four reads
// "any but" the fifth, while a cell of two is listed. A single class is listed even when only one
// other exists.
std::string CellText(const Input& input, std::uint32_t cell) {
  const std::uint32_t full = Full(input);
  if (cell == full) return "any";
  const std::uint32_t others = full & ~cell;
  if (Bits(cell) > 1 && Bits(others) < Bits(cell)) return "any but " + Labels(input, others);
  return Labels(input, cell);
}

std::vector<std::string> EventLines(const std::vector<Event>& events) {
  std::vector<std::string> lines;
  for (const Event& event : events) {
    std::string line = std::string(EventType(event.kind)) + " ";
    switch (event.kind) {
      case Event::Kind::kWrite:
        line += Plain(Utf8(event.name)) + " = " + ValueText(event.value);
        break;
      case Event::Kind::kLog:
        line += ValueText(event.value);
        break;
      case Event::Kind::kMessage:
        line += Quoted(event.name) + ", style " + StyleText(event.number) + ": " + ValueText(event.value);
        break;
      case Event::Kind::kDialog:
        line += Quoted(event.name);
        break;
      case Event::Kind::kVerdict:
        line += event.number != 0 ? "true" : "false";
        break;
      case Event::Kind::kNote:
        line += Plain(event.detail);
        break;
      default:
        break;
    }
    lines.push_back(line);
  }
  return lines;
}

// The result is the last line by contract: TableCsv takes it off the end to fill its own column.
std::vector<std::string> OutcomeLines(const Outcome& outcome) {
  std::vector<std::string> lines = EventLines(outcome.events);
  lines.push_back("result " + ResultName(outcome.result));
  return lines;
}

bool ParseTableFormat(const std::string& name, TableFormat* format) {
  const struct {
    const char* name;
    TableFormat format;
  } kFormats[] = {{"text", TableFormat::kText},
                  {"markdown", TableFormat::kMarkdown},
                  {"csv", TableFormat::kCsv},
                  {"json", TableFormat::kJson}};
  for (const auto& row : kFormats) {
    if (name == row.name) {
      *format = row.format;
      return true;
    }
  }
  return false;
}

std::string TableText(const Exploration& exploration, const DecisionTable& table) {
  const std::vector<Input>& inputs = exploration.inputs;
  // All cells are rendered before anything is written, since a column's width depends on its
  // longest cell in any row.
  std::vector<std::vector<std::string>> cells(table.rows.size());
  std::vector<std::size_t> widths;
  for (const Input& input : inputs) widths.push_back(Width(Plain(input.name)));
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      cells[r].push_back(CellText(inputs[i], table.rows[r].cells[i]));
      widths[i] = std::max(widths[i], Width(cells[r].back()));
    }
  }
  // Room for the largest row number and its dot: 12 rows need 3 columns. Outcome lines are
  // indented by the same amount to sit below the cells.
  const std::size_t number = std::to_string(table.rows.size()).size() + 1;
  std::string text = "== " + exploration.action + ": " + TableHeading(exploration, table) + "\n";
  for (const std::string& note : TableNotes(exploration)) text += "   " + note + "\n";
  std::string header = "   " + Padded("#", number);
  for (std::size_t i = 0; i < inputs.size(); ++i) header += "  " + Padded(Plain(inputs[i].name), widths[i]);
  text += header + "  cases\n";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    std::string line = "   " + Padded(std::to_string(r + 1) + ".", number);
    for (std::size_t i = 0; i < inputs.size(); ++i) line += "  " + Padded(cells[r][i], widths[i]);
    text += line + "  " + std::to_string(table.rows[r].cases) + "\n";
    for (const std::string& outcome : OutcomeLines(table.outcomes[table.rows[r].outcome])) {
      text += "   " + std::string(number, ' ') + "  " + outcome + "\n";
    }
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
  for (std::size_t i = 0; i < inputs.size(); ++i) text += "---|";
  text += "---|---:|\n";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const DecisionRow& row = table.rows[r];
    text += "| " + std::to_string(r + 1) + " |";
    for (std::size_t i = 0; i < inputs.size(); ++i)
      text += " " + MarkdownCell(CellText(inputs[i], row.cells[i])) + " |";
    std::vector<std::string> lines;
    for (const std::string& line : OutcomeLines(table.outcomes[row.outcome])) lines.push_back(MarkdownCell(line));
    text += " " + Join(lines, "<br>") + " | " + std::to_string(row.cases) + " |\n";
  }
  return text + "\n";
}

// `tables[e]` must belong to `explorations[e]`; the two lists are walked by one index. Inputs of
// the same name in different actions share a column.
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
    for (std::size_t r = 0; r < tables[e].rows.size(); ++r) {
      const DecisionRow& row = tables[e].rows[r];
      text += exploration.action + "," + std::to_string(r + 1) + "," + std::to_string(row.cases);
      for (const std::string& column : columns) {
        // Stays empty when this action has no input of the column's name, which differs from
        // "any", an input that was varied without effect.
        std::string cell;
        for (std::size_t i = 0; i < exploration.inputs.size(); ++i) {
          if (exploration.inputs[i].name == column) cell = CellText(exploration.inputs[i], row.cells[i]);
        }
        text += "," + CsvField(cell);
      }
      std::vector<std::string> lines = OutcomeLines(tables[e].outcomes[row.outcome]);
      // Strips the word that OutcomeLines puts before the result, leaving a bare name or number.
      const std::string result = lines.back().substr(std::string("result ").size());
      lines.pop_back();
      // The event lines stay in one field, separated by line breaks, which CsvField quotes so that
      // readers do not take them for new records.
      text += "," + CsvField(Join(lines, "\n")) + "," + result + "\n";
    }
  }
  return text;
}

Json TableJson(const Exploration& exploration, const DecisionTable& table) {
  Json rows = Json::array();
  for (const DecisionRow& row : table.rows) {
    Json inputs = Json::object();
    for (std::size_t i = 0; i < exploration.inputs.size(); ++i) {
      const Input& input = exploration.inputs[i];
      // A full cell is the string "any" and every other cell is an array, even with one class, so
      // a reader can tell them apart by type.
      if (row.cells[i] == Full(input)) {
        inputs[input.name] = "any";
        continue;
      }
      Json classes = Json::array();
      for (std::size_t c = 0; c < input.classes.size(); ++c) {
        if ((row.cells[i] >> c & 1u) != 0) classes.push_back(ClassJson(input, c));
      }
      inputs[input.name] = std::move(classes);
    }
    rows.push_back(
        {{"inputs", std::move(inputs)}, {"outcome", OutcomeJson(table.outcomes[row.outcome])}, {"cases", row.cases}});
  }
  return rows;
}

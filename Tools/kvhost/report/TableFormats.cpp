#include "TableFormats.h"

#include "Shared.h"

#include "Catalog.h"
#include "Text.h"

namespace kvhost {

namespace {

// A cell for Markdown: the pipe would end it.
std::string MarkdownCell(const std::string& text) {
  std::string cell;
  for (char c : text) {
    if (c == '|') cell += '\\';
    cell += c;
  }
  return cell;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t has = Width(text);
  return text + std::string(has < width ? width - has : 0, ' ');
}

}  // namespace

std::string TableText(const Exploration& exploration, const DecisionTable& table) {
  const std::vector<Input>& inputs = exploration.inputs;
  std::vector<std::vector<std::string>> cells(table.rows.size());
  std::vector<std::size_t> widths;
  for (const Input& input : inputs) widths.push_back(Width(Plain(input.name)));
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      cells[r].push_back(CellText(inputs[i], table.rows[r].cells[i]));
      widths[i] = std::max(widths[i], Width(cells[r].back()));
    }
  }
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
        std::string cell;
        for (std::size_t i = 0; i < exploration.inputs.size(); ++i) {
          if (exploration.inputs[i].name == column) cell = CellText(exploration.inputs[i], row.cells[i]);
        }
        text += "," + CsvField(cell);
      }
      std::vector<std::string> lines = OutcomeLines(tables[e].outcomes[row.outcome]);
      const std::string result = lines.back().substr(std::string("result ").size());
      lines.pop_back();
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

}  // namespace kvhost

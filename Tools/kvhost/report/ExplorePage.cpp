// Explore's decision tables as a page of the run's kind: for each action its
// inputs, what the module does in each row (message boxes and dialogs drawn in
// the row's language) and the cases a row holds.
#include "Catalog.h"
#include "HtmlPage.h"
#include "HtmlReport.h"
#include "TableFormats.h"
#include "Text.h"

namespace kvhost {

namespace {

using namespace html;

// The decision tables. Each row is a card: its inputs, each labelled with its
// name, side by side as far as they fit, and what the module does under them.
// A table of a few inputs on a screen wide enough is drawn as a table, the
// inputs in columns under one heading.
constexpr std::size_t kMostColumns = 6;

// The language of a row's texts: that of its languages, when they all read the same texts.
std::string RowLanguage(const Exploration& exploration, const DecisionRow& row) {
  std::string language;
  for (std::size_t i = 0; i < exploration.inputs.size(); ++i) {
    const Input& input = exploration.inputs[i];
    if (input.kind != InputKind::kLanguage) continue;
    for (std::size_t c = 0; c < input.classes.size(); ++c) {
      if ((row.cells[i] >> c & 1u) == 0) continue;
      const std::string texts = TextsLanguage(TableLanguages().begin()[input.classes[c].index].id).name;
      if (!language.empty() && language != texts) return "";
      language = texts;
    }
  }
  return language;
}

// What the module does in a row, event by event: the message boxes and
// dialogs drawn as the user meets them, every other event as its line.
std::string WhatItDoes(const Outcome& outcome, const std::string& language) {
  const std::vector<std::string> lines = OutcomeLines(outcome);
  std::string items;
  for (std::size_t e = 0; e < lines.size(); ++e) {
    const Event* event = e < outcome.events.size() ? &outcome.events[e] : nullptr;
    if (event != nullptr && event->kind == Event::Kind::kMessage) {
      items += "<li class=\"message\">" + MessageBox(*event, language) + "</li>";
    } else if (event != nullptr && event->kind == Event::Kind::kDialog) {
      items += "<li class=\"dialog\">" + DialogWindow(*event) + "</li>";
    } else {
      const std::size_t space = lines[e].find(' ');
      const std::string kind = lines[e].substr(0, space);
      const std::string rest = space == std::string::npos ? "" : lines[e].substr(space + 1);
      items += "<li" + Attribute("class", event != nullptr ? kind : "result") + "><span class=\"kind\">" +
               Escape(kind) + "</span> <span class=\"value\">" + Escape(rest) + "</span></li>";
    }
  }
  return "<ol class=\"does\">" + items + "</ol>";
}

std::string ActionTable(const Exploration& exploration, const DecisionTable& table, const std::string& id) {
  const std::vector<Input>& inputs = exploration.inputs;
  std::string body = "<h2>" + Escape(exploration.action) + "</h2><p class=\"meta\">" +
                     Escape(TableHeading(exploration, table)) + "</p>";
  for (const std::string& note : TableNotes(exploration)) body += "<p class=\"note\">" + Escape(note) + "</p>";
  std::string head = "<th class=\"n\">#</th>";
  for (const Input& input : inputs) head += "<th>" + Escape(input.name) + "</th>";
  head += "<th class=\"cases\">Cases</th>";
  std::string rows;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const DecisionRow& row = table.rows[r];
    std::string cells = "<td class=\"n\" data-label=\"Row\">" + std::to_string(r + 1) + ".</td>";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string cell = CellText(inputs[i], row.cells[i]);
      cells += "<td" + Attribute("data-label", inputs[i].name) + (cell == "any" ? " class=\"any\"" : "") + ">" +
               Escape(cell) + "</td>";
    }
    cells += "<td class=\"cases\" data-label=\"Cases\">" + std::to_string(row.cases) + "</td>";
    rows += "<tbody" + Attribute("id", id + "-r" + std::to_string(r + 1)) + " class=\"row\"><tr class=\"inputs\">" +
            cells + "</tr><tr class=\"outcome\"><td" + Attribute("colspan", std::to_string(inputs.size() + 2)) +
            "><span class=\"label\">What the module does</span>" +
            WhatItDoes(table.outcomes[row.outcome], RowLanguage(exploration, row)) + "</td></tr></tbody>";
  }
  const char* layout = inputs.size() <= kMostColumns ? "decisions columns" : "decisions cards";
  return body + "<table" + Attribute("class", layout) + "><thead><tr>" + head + "</tr></thead>" + rows + "</table>";
}

}  // namespace

std::string ExploreHtmlReport(const std::vector<Exploration>& explorations, const std::vector<DecisionTable>& tables) {
  std::size_t cases = 0;
  std::string index;
  std::string articles;
  for (std::size_t a = 0; a < explorations.size() && a < tables.size(); ++a) {
    const Exploration& exploration = explorations[a];
    const DecisionTable& table = tables[a];
    cases += exploration.cases.size();
    const std::string id = "a" + std::to_string(a + 1);
    index += "<li><a href=\"#" + id + "\">" + Escape(exploration.action) + "</a> <span class=\"badge\">" +
             Escape(TableHeading(exploration, table)) + "</span></li>";
    articles +=
        Element("article", Attribute("id", id) + " class=\"scenario action\"", ActionTable(exploration, table, id));
  }
  const std::string count = std::to_string(explorations.size()) +
                            (explorations.size() == 1 ? " action, " : " actions, ") + std::to_string(cases) +
                            (cases == 1 ? " case" : " cases");
  const std::string header = "<h1>kvhost explore</h1><p class=\"counts\"><span class=\"badge\">" + count +
                             "</span></p><p>Every case each action was run in, joined into rows of the same "
                             "outcome; an input that does not change the outcome of a row reads <em>any</em>.</p>"
                             "<ol class=\"runs\">" +
                             index + "</ol>";
  return Page({"kvhost explore: " + count, kTableStyle, header, articles, "the cases the module was run in"});
}

}  // namespace kvhost

// Explore's decision tables as a page of the run's kind: for each action its
// inputs, what the module does in each row (message boxes and dialogs drawn in
// the row's language) and the cases a row holds.
#include <map>

#include "Catalog.h"
#include "CoverageReport.h"
#include "HtmlPage.h"
#include "HtmlReport.h"
#include "Shared.h"
#include "Text.h"

namespace kvhost {

namespace {

using namespace html;

// The decision tables. An input that holds one cell over all the rows of a
// table is said once, above it; the table shows the others: a column each,
// under one heading, when they are this many or fewer and the screen is wide
// enough, else a card per row, its inputs labelled with their names. A table
// whose rows vary in more inputs than this is drawn in parts (Lay).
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
    // The number stands in a column of its own, beside the drawing, not under it.
    const std::string number = event != nullptr ? "<span class=\"n\">" + std::to_string(e + 1) + ".</span>" : "";
    if (event != nullptr && event->kind == Event::Kind::kMessage) {
      items += "<li class=\"message\">" + number + "<div class=\"event\">" + MessageBox(*event, language) +
               "</div></li>";
    } else if (event != nullptr && event->kind == Event::Kind::kDialog) {
      items += "<li class=\"dialog\">" + number + "<div class=\"event\">" + DialogWindow(*event) + "</div></li>";
    } else {
      const std::size_t space = lines[e].find(' ');
      const std::string kind = lines[e].substr(0, space);
      const std::string rest = space == std::string::npos ? "" : lines[e].substr(space + 1);
      items += "<li" + Attribute("class", event != nullptr ? kind : "result") + ">" + number +
               "<div class=\"event\"><span class=\"kind\">" + Escape(kind) + "</span> <span class=\"value\">" +
               Joints(rest) + "</span></div></li>";
    }
  }
  return "<ol class=\"does\">" + items + "</ol>";
}

// The rows of a part of a table, which inputs hold one cell over all of them,
// and which of those the part names because they hold another cell than the
// one said above the table.
struct RowGroup {
  std::vector<std::size_t> rows;
  std::vector<bool> fixed;
  std::vector<bool> named;
};

// What stands above the table (the cells of `above`) and its parts.
struct Layout {
  std::vector<std::uint32_t> cells;
  std::vector<bool> above;
  std::vector<RowGroup> groups;
  bool grouped = false;
};

std::vector<bool> Fixed(const DecisionTable& table, const std::vector<std::size_t>& rows, std::size_t inputs) {
  std::vector<bool> fixed(inputs, true);
  for (std::size_t i = 0; i < inputs; ++i) {
    for (const std::size_t r : rows) fixed[i] = fixed[i] && table.rows[r].cells[i] == table.rows[rows[0]].cells[i];
  }
  return fixed;
}

std::size_t Varying(const std::vector<bool>& fixed) {
  std::size_t count = 0;
  for (const bool one : fixed) count += one ? 0 : 1;
  return count;
}

// The cell each input holds in the most rows (the first to get there).
std::vector<std::uint32_t> Usual(const DecisionTable& table, std::size_t inputs) {
  std::vector<std::uint32_t> usual(inputs);
  for (std::size_t i = 0; i < inputs; ++i) {
    std::map<std::uint32_t, std::size_t> seen;
    std::size_t most = 0;
    for (const DecisionRow& row : table.rows) {
      const std::size_t times = ++seen[row.cells[i]];
      if (times > most) {
        most = times;
        usual[i] = row.cells[i];
      }
    }
  }
  return usual;
}

// A table of no more varying inputs than a row of columns holds is one part,
// the inputs that hold one cell in every row said above it. A larger one is
// in parts: the rows that leave the same inputs off the cell each holds in
// most rows (a bounded space varies a pair of inputs at a time), each part
// in the order of its first row, its rows in the table's order; above the
// table, the cell each input holds in most rows, which a part shows only
// where its rows hold another.
Layout Lay(const DecisionTable& table, std::size_t inputs) {
  std::vector<std::size_t> all(table.rows.size());
  for (std::size_t r = 0; r < all.size(); ++r) all[r] = r;
  const std::vector<bool> fixed = Fixed(table, all, inputs);
  if (Varying(fixed) <= kMostColumns) {
    return {table.rows[0].cells, fixed, {{all, fixed, std::vector<bool>(inputs)}}, false};
  }
  Layout layout{Usual(table, inputs), std::vector<bool>(inputs, true), {}, true};
  std::map<std::vector<bool>, std::size_t> byOff;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    std::vector<bool> off(inputs);
    for (std::size_t i = 0; i < inputs; ++i) off[i] = table.rows[r].cells[i] != layout.cells[i];
    const auto [at, added] = byOff.emplace(off, layout.groups.size());
    if (added) layout.groups.push_back({});
    layout.groups[at->second].rows.push_back(r);
  }
  for (RowGroup& group : layout.groups) {
    group.fixed = Fixed(table, group.rows, inputs);
    group.named.resize(inputs);
    for (std::size_t i = 0; i < inputs; ++i) {
      group.named[i] = group.fixed[i] && table.rows[group.rows[0]].cells[i] != layout.cells[i];
    }
  }
  return layout;
}

// "Every row: NAME absent, NAME any": the inputs of `which` with their cells.
std::string EveryRow(const char* label, const std::vector<Input>& inputs, const std::vector<std::uint32_t>& cells,
                     const std::vector<bool>& which) {
  std::string items;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!which[i]) continue;
    const std::string cell = CellText(inputs[i], cells[i]);
    items += std::string(items.empty() ? "" : ", ") + "<span class=\"fixed\"" +
             Attribute("data-label", inputs[i].name) + ">" + Name(inputs[i].name) + " <span" +
             Attribute("class", cell == "any" ? "cell any" : "cell") + ">" + Escape(cell) + "</span></span>";
  }
  if (items.empty()) return "";
  return std::string("<p class=\"every\"><span class=\"label\">") + label + "</span> " + items + "</p>";
}

// With `reached` (calls per row, a played suite's coverage), each row is marked reached or not.
std::string RowsTable(const Exploration& exploration, const DecisionTable& table, const std::string& id,
                      const RowGroup& group, const std::vector<std::size_t>* reached) {
  const std::vector<Input>& inputs = exploration.inputs;
  std::string head = "<th class=\"n\">#</th>";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!group.fixed[i]) head += "<th>" + Name(inputs[i].name) + "</th>";
  }
  head += "<th class=\"cases\">Cases</th>";
  const std::size_t shown = Varying(group.fixed);
  std::string rows;
  for (const std::size_t r : group.rows) {
    const DecisionRow& row = table.rows[r];
    std::string cells = "<td class=\"n\" data-label=\"Row\">" + std::to_string(r + 1) + ".</td>";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (group.fixed[i]) continue;
      const std::string cell = CellText(inputs[i], row.cells[i]);
      cells += "<td" + Attribute("data-label", inputs[i].name) + (cell == "any" ? " class=\"any\"" : "") + ">" +
               Name(inputs[i].name) + " <span class=\"cell\">" + Escape(cell) + "</span></td>";
    }
    cells += "<td class=\"cases\" data-label=\"Cases\">" + std::to_string(row.cases);
    std::string marked = "row";
    if (reached != nullptr) {
      const std::size_t calls = (*reached)[r];
      marked += calls != 0 ? " reached" : " missed";
      cells += calls != 0 ? " <span class=\"badge passed\">reached by " + std::to_string(calls) +
                                (calls == 1 ? " call" : " calls") + "</span>"
                          : std::string(" <span class=\"badge failed\">not reached</span>");
    }
    cells += "</td>";
    rows += "<tbody" + Attribute("id", id + "-r" + std::to_string(r + 1)) + Attribute("class", marked) +
            "><tr class=\"inputs\">" + cells + "</tr><tr class=\"outcome\"><td" +
            Attribute("colspan", std::to_string(shown + 2)) + "><span class=\"label\">What the module does</span>" +
            WhatItDoes(table.outcomes[row.outcome], RowLanguage(exploration, row)) + "</td></tr></tbody>";
  }
  const char* layout = shown <= kMostColumns ? "decisions columns" : "decisions cards";
  return "<table" + Attribute("class", layout) + "><thead><tr>" + head + "</tr></thead>" + rows + "</table>";
}

std::string ActionTable(const Exploration& exploration, const DecisionTable& table, const std::string& id,
                        const std::vector<std::size_t>* reached = nullptr, const std::string& heading = "") {
  const std::vector<Input>& inputs = exploration.inputs;
  std::string body = "<h2>" + Joints(heading.empty() ? exploration.action : heading) + "</h2><p class=\"meta\">" +
                     Escape(TableHeading(exploration, table)) + "</p>";
  for (const std::string& note : TableNotes(exploration)) body += "<p class=\"note\">" + Joints(note) + "</p>";
  if (table.rows.empty()) return body;
  const Layout layout = Lay(table, inputs.size());
  body += EveryRow(layout.grouped ? "Every row, unless its part says otherwise:" : "Every row:", inputs, layout.cells,
                   layout.above);
  for (const RowGroup& group : layout.groups) {
    body += "<section class=\"rows\">" +
            EveryRow("Every row here:", inputs, table.rows[group.rows[0]].cells, group.named) +
            RowsTable(exploration, table, id, group, reached) + "</section>";
  }
  return body;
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
    index += "<li><a href=\"#" + id + "\">" + Joints(exploration.action) + "</a> <span class=\"badge\">" +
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

std::string CoverageSection(const Coverage& coverage) {
  std::string index;
  std::string articles;
  std::size_t n = 0;
  for (const ActionCoverage& action : coverage.actions) {
    for (const CoveragePart& part : action.parts) {
      const std::string id = "c" + std::to_string(++n);
      const std::string heading = action.action->name + (part.name.empty() ? "" : ", decision " + part.name);
      index += "<li><a href=\"#" + id + "\">" + Joints(heading) + "</a> <span class=\"badge " +
               (part.Reached() == part.table.rows.size() ? "passed" : "failed") + "\">" +
               std::to_string(part.Reached()) + " of " + std::to_string(part.table.rows.size()) + "</span></li>";
      articles += Element("article", Attribute("id", id) + " class=\"scenario action coverage\"",
                          ActionTable(part.exploration, part.table, id, &part.reached, heading));
    }
  }
  return Element("article", " id=\"coverage\" class=\"scenario coverage\"",
                 "<h2>Coverage of the decision tables</h2><p class=\"meta\">" + Escape(CoverageLine(coverage)) +
                     "</p><ol class=\"runs\">" + index + "</ol>") +
         articles;
}

}  // namespace kvhost

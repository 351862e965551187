/*
 * Explores each chosen action against a single loaded module and prints the combined result in one
 * format, with an optional HTML page beside it. Each exploration yields one decision table, and
 * the two vectors grow in step, so that index i in both means the same action; the printers rely
 * on this pairing. Output is gathered until the loop has ended, so an error part way through
 * leaves standard output without a partial report.
 */
#include <string>
#include <vector>

#include "Commands.h"
#include "Console.h"
#include "DecisionTable.h"
#include "Errors.h"
#include "ExploreJson.h"
#include "Exploring.h"
#include "Files.h"
#include "HtmlReport.h"
#include "TableFormats.h"
#include "Text.h"

namespace kvhost {

namespace {

using Explorations = std::vector<Exploration>;
using Tables = std::vector<DecisionTable>;

std::string Text(const Explorations& explorations, const Tables& tables, const ExploreOptions&) {
  std::string text;
  for (std::size_t i = 0; i < explorations.size(); ++i) text += TableText(explorations[i], tables[i]);
  return text;
}

std::string Markdown(const Explorations& explorations, const Tables& tables, const ExploreOptions&) {
  std::string text;
  for (std::size_t i = 0; i < explorations.size(); ++i) text += TableMarkdown(explorations[i], tables[i]);
  return text;
}

std::string Csv(const Explorations& explorations, const Tables& tables, const ExploreOptions&) {
  return TableCsv(explorations, tables);
}

// The table rows are built first and handed over by pointer, so that the exploration document
// carries them; EscapeC1 then runs over the finished text rather than over single values.
std::string JsonDocument(const Explorations& explorations, const Tables& tables, const ExploreOptions& explore) {
  std::vector<Json> rows;
  for (std::size_t i = 0; i < explorations.size(); ++i) rows.push_back(TableJson(explorations[i], tables[i]));
  return EscapeC1(ExplorationsText(explorations, explore, &rows));
}

// Explore's printers, the first when --format names none.
constexpr struct {
  const char* format;
  std::string (*print)(const Explorations& explorations, const Tables& tables, const ExploreOptions& explore);
} kPrinters[] = {{"text", Text}, {"markdown", Markdown}, {"csv", Csv}, {"json", JsonDocument}};

}  // namespace

ExitStatus ExploreCommand(const Options& options, Console& console) {
  // Resolved before the module is opened, so an unknown format fails before any exploring is done.
  const auto& printer = PrinterOf(options, kPrinters);
  const std::vector<const sim::ActionRow*> actions = options.arguments.empty() ? AllActions()
                                                                               : ActionsNamed(options.arguments);
  const ExploreOptions explore = ExploreOptionsOf(options);
  if (!options.html.empty())
    RefuseClashes({{"--html", options.html, "an HTML page", "<!DOCTYPE html"}}, {options.module});
  Session session;
  session.Open(options.module, /*realComputer=*/false);
  console.EnableProgress(ShowProgress(console.errorTerminal(), console.outputTerminal(), /*traceOnOutput=*/false));

  Explorations explorations;
  Tables tables;
  for (const sim::ActionRow* action : actions) {
    // Checked as each action's turn comes, so a missing export ends the command even after earlier
    // actions were explored, and their results are not printed.
    if (!session.Exports(*action)) throw InputError("the module does not export " + std::string(action->name));
    console.Progress("kvhost: exploring " + std::string(action->name) + ", action " +
                     std::to_string(explorations.size() + 1) + " of " + std::to_string(actions.size()));
    explorations.push_back(Explore(session, *action, explore));
    // A bounded exploration is reported but still gets its table, and the exit status stays kDone.
    if (explorations.back().bounded()) console.Problem(std::string(action->name) + ": " + explorations.back().note);
    tables.push_back(MakeTable(explorations.back()));
  }
  console.EndProgress();

  console.Out(printer.print(explorations, tables, explore));
  if (!options.html.empty()) WriteWholeFile(options.html, ExploreHtmlReport(explorations, tables));
  return ExitStatus::kDone;
}

}  // namespace kvhost

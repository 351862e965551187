#include <string>
#include <vector>

#include "Commands.h"
#include "DecisionTable.h"
#include "Errors.h"
#include "ExploreJson.h"
#include "Exploring.h"
#include "Files.h"
#include "HtmlReport.h"
#include "TableFormats.h"
#include "Text.h"

namespace kvhost {

ExitStatus ExploreCommand(const Options& options, Console& console) {
  const TableFormat format = FormatOf(options, /*tables=*/true);
  const std::vector<const sim::ActionRow*> actions = options.arguments.empty() ? AllActions()
                                                                               : ActionsNamed(options.arguments);
  const ExploreOptions explore = ExploreOptionsOf(options);
  if (!options.html.empty())
    RefuseClashes({{"--html", options.html, "an HTML page", "<!DOCTYPE html"}}, {options.module});
  Session session;
  session.Open(options.module, /*realComputer=*/false);
  console.EnableProgress(ShowProgress(console.errorTerminal(), console.outputTerminal(), /*traceOnOutput=*/false));

  std::vector<Exploration> explorations;
  std::vector<DecisionTable> tables;
  for (const sim::ActionRow* action : actions) {
    if (!session.Exports(*action)) throw InputError("the module does not export " + std::string(action->name));
    console.Progress("kvhost: exploring " + std::string(action->name) + ", action " +
                     std::to_string(explorations.size() + 1) + " of " + std::to_string(actions.size()));
    explorations.push_back(Explore(session, *action, explore));
    if (explorations.back().bounded()) console.Problem(std::string(action->name) + ": " + explorations.back().note);
    tables.push_back(MakeTable(explorations.back()));
  }
  console.EndProgress();

  std::string text;
  switch (format) {
    case TableFormat::kText:
      for (std::size_t i = 0; i < explorations.size(); ++i) text += TableText(explorations[i], tables[i]);
      break;
    case TableFormat::kMarkdown:
      for (std::size_t i = 0; i < explorations.size(); ++i) text += TableMarkdown(explorations[i], tables[i]);
      break;
    case TableFormat::kCsv:
      text = TableCsv(explorations, tables);
      break;
    case TableFormat::kJson: {
      std::vector<Json> rows;
      for (std::size_t i = 0; i < explorations.size(); ++i) rows.push_back(TableJson(explorations[i], tables[i]));
      text = EscapeC1(ExplorationsText(explorations, explore, &rows));
      break;
    }
  }
  console.Out(text);
  if (!options.html.empty()) WriteWholeFile(options.html, ExploreHtmlReport(explorations, tables));
  return ExitStatus::kDone;
}

}  // namespace kvhost

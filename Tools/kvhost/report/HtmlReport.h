// The run as one HTML page for the people who review it: each scenario's
// computer, its steps as a timeline, each page's features before and after
// every step, the message boxes and dialogs drawn as the user meets them, the
// summary text as it is displayed, and each unmet expectation beside what
// happened. Drawn from what the play recorded; nothing is played again.
//
// The pages (a run's, an exploration's) stand alone: inline CSS, no script (its policy forbids any), no
// external resource; the system's fonts serve every language.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Coverage.h"
#include "DecisionTable.h"
#include "Play.h"

namespace kvhost {

// With `coverage`, the page ends with the decision tables, each row marked reached or not.
std::string HtmlReport(const std::vector<ScenarioResult>& results, const Coverage* coverage = nullptr);
// The same page given to `write` part by part, in order, never held whole:
// a page of many steps is hundreds of megabytes.
void WriteHtmlReport(const std::vector<ScenarioResult>& results, const Coverage* coverage,
                     const std::function<void(const std::string&)>& write);
// The decision tables of a played suite's coverage, for the run's page.
std::string CoverageSection(const Coverage& coverage);

// The decision tables of an exploration on a page of the same kind, one per
// action: its inputs, what the module does in each row (the message boxes
// and dialogs drawn as in the run's page, in the row's language), the number
// of cases a row holds.
std::string ExploreHtmlReport(const std::vector<Exploration>& explorations, const std::vector<DecisionTable>& tables);

}  // namespace kvhost

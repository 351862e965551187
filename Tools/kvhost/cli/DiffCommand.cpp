#include <string>
#include <vector>

#include "Commands.h"
#include "Diff.h"
#include "DiffReport.h"
#include "DiffSide.h"
#include "Errors.h"
#include "Exploring.h"
#include "JsonText.h"
#include "TerminalWidth.h"
#include "Text.h"

namespace kvhost {

namespace {

// Where output is not a terminal (a file, a pipe, a review), lines are cut at this width.
constexpr std::size_t kColumnsElsewhere = 100;

DiffLayout LayoutOf(const Options& options, const Console& console) {
  DiffLayout layout;
  layout.cases = options.cases;
  if (options.width) {
    layout.width = *options.width;
  } else if (console.outputTerminal()) {
    layout.width = OutputColumns().value_or(kColumnsElsewhere);
  } else {
    layout.width = kColumnsElsewhere;
  }
  return layout;
}

// Two modules are explored here, over a space this diff bounds: each bounded
// action says so, as explore does. A JSON side brings its cases and its bound
// with it, said when it was written.
void ReportBounds(const std::vector<Exploration>& a, const std::vector<Exploration>& b, Console& console) {
  for (const Exploration& exploration : a) {
    if (exploration.bounded()) console.Problem(exploration.action + ": " + exploration.note);
  }
  for (const Exploration& exploration : b) {
    if (exploration.bounded() && ExplorationOf(a, exploration.action) == nullptr) {
      console.Problem(exploration.action + ": " + exploration.note);
    }
  }
}

}  // namespace

ExitStatus DiffCommand(const Options& options, Console& console) {
  const TableFormat format = FormatOf(options, /*tables=*/false);
  if (options.arguments.size() < 2) {
    throw InputError("diff needs two sides: kvhost diff A B [ACTION]..., each a module or explore's JSON");
  }
  DiffSide a(options.arguments[0]);
  DiffSide b(options.arguments[1]);
  const std::vector<const sim::ActionRow*> actions =
      ActionsNamed(std::vector<std::string>(options.arguments.begin() + 2, options.arguments.end()));
  const auto [left, right] = ExploreBoth(a, b, actions, ExploreOptionsOf(options));
  if (a.loaded() == nullptr && b.loaded() == nullptr) ReportBounds(left, right, console);
  Comparison comparison = Compare(left, right);
  if (comparison.actions.empty()) {
    throw InputError("neither " + a.file() + " nor " + b.file() + " has an action of the module: nothing to compare");
  }
  comparison.a = a.file();
  comparison.b = b.file();
  console.Out(format == TableFormat::kJson ? EscapeC1(Layout(ComparisonJson(comparison)))
                                           : ComparisonText(comparison, LayoutOf(options, console)));
  return comparison.differing() == 0 ? ExitStatus::kDone : ExitStatus::kDiffer;
}

}  // namespace kvhost

#include <string>
#include <vector>

#include "Commands.h"
#include "Diff.h"
#include "DiffReport.h"
#include "DiffSide.h"
#include "Errors.h"
#include "Exploring.h"
#include "JsonText.h"
#include "Text.h"

namespace kvhost {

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
  Comparison comparison = Compare(left, right);
  comparison.a = a.file();
  comparison.b = b.file();
  console.Out(format == TableFormat::kJson ? EscapeC1(Layout(ComparisonJson(comparison))) : ComparisonText(comparison));
  return comparison.differing() == 0 ? ExitStatus::kDone : ExitStatus::kDiffer;
}

}  // namespace kvhost

#include <string>
#include <vector>

#include "Commands.h"
#include "Console.h"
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

DiffLayout LayoutOf(const Options& options, Console& console) {
  DiffLayout layout;
  layout.rows = options.rows;
  layout.cases = options.cases;
  layout.paint = PaintFor(options.colour, console);
  if (options.width) {
    layout.width = *options.width;
  } else if (console.outputTerminal()) {
    layout.width = OutputColumns().value_or(kColumnsElsewhere);
  } else {
    layout.width = kColumnsElsewhere;
  }
  return layout;
}

std::string JsonDocument(const Comparison& comparison, const DiffLayout&) {
  return EscapeC1(Layout(ComparisonJson(comparison)));
}

// The diff's printers, the first when --format names none.
constexpr struct {
  const char* format;
  std::string (*print)(const Comparison& comparison, const DiffLayout& layout);
} kPrinters[] = {{"text", ComparisonText}, {"json", JsonDocument}};

}  // namespace

ExitStatus DiffCommand(const Options& options, Console& console) {
  const auto& printer = PrinterOf(options, kPrinters);
  if (options.arguments.size() < 2) {
    throw InputError("diff needs two sides: kvhost diff A B [ACTION]..., each a module or explore's JSON");
  }
  DiffSide a(options.arguments[0]);
  DiffSide b(options.arguments[1]);
  const std::vector<const sim::ActionRow*> actions =
      ActionsNamed(std::vector<std::string>(options.arguments.begin() + 2, options.arguments.end()));
  const auto [left, right] = ExploreBoth(a, b, actions, ExploreOptionsOf(options));
  // Each bounded space, of a module explored here or of a JSON side, is said in the output (ComparisonText).
  Comparison comparison = Compare(left, right);
  if (comparison.actions.empty()) {
    throw InputError("neither " + a.file() + " nor " + b.file() + " has an action of the module: nothing to compare");
  }
  comparison.a = a.file();
  comparison.b = b.file();
  console.Out(printer.print(comparison, LayoutOf(options, console)));
  return comparison.differing() == 0 ? ExitStatus::kDone : ExitStatus::kDiffer;
}

}  // namespace kvhost

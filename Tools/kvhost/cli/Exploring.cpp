/*
 * Turns parsed options into the action rows, settings and output format that explore and diff work
 * with. The action lists hold pointers to existing rows, not copies.
 */
#include "Exploring.h"

#include "Errors.h"
#include "Names.h"

namespace kvhost {

std::vector<const sim::ActionRow*> ActionsNamed(const std::vector<std::string>& names) {
  std::vector<const sim::ActionRow*> actions;
  // Keeps the order given, and a name given twice yields its action twice.
  for (const std::string& name : names) actions.push_back(&ActionNamed(name));
  return actions;
}

std::vector<const sim::ActionRow*> AllActions() {
  std::vector<const sim::ActionRow*> actions;
  for (const sim::ActionRow& action : sim::Actions()) actions.push_back(&action);
  return actions;
}

ExploreOptions ExploreOptionsOf(const Options& options) {
  ExploreOptions explore;
  explore.allLanguages = options.allLanguages;
  // Zero means not given, and leaves the default of ExploreOptions in place.
  if (options.maxCases != 0) explore.maxCases = options.maxCases;
  return explore;
}

TableFormat FormatOf(const Options& options, bool tables) {
  if (options.json) {
    // "--json --format json" is accepted as saying the same thing twice; "--json --format csv" is
    // refused.
    if (!options.format.empty() && options.format != "json") {
      throw InputError("--json is --format json; it does not go with --format " + options.format);
    }
    return TableFormat::kJson;
  }
  if (options.format.empty()) return TableFormat::kText;
  const std::optional<TableFormat> format = ParseTableFormat(options.format);
  // For diff, csv and markdown parse but are refused with the same message as an unknown name.
  if (!format || (!tables && *format != TableFormat::kText && *format != TableFormat::kJson)) {
    throw InputError("unknown format \"" + options.format + "\" (" +
                     (tables ? "text, markdown, csv or json" : "text or json") + ")");
  }
  return *format;
}

}  // namespace kvhost

#include "Exploring.h"

#include "Errors.h"

namespace kvhost {

ExploreOptions ExploreOptionsOf(const Options& options) {
  ExploreOptions explore;
  explore.allLanguages = options.allLanguages;
  if (options.maxCases != 0) explore.maxCases = options.maxCases;
  return explore;
}

TableFormat FormatOf(const Options& options, bool tables) {
  if (options.json) {
    if (!options.format.empty() && options.format != "json") {
      throw InputError("--json is --format json; it does not go with --format " + options.format);
    }
    return TableFormat::kJson;
  }
  if (options.format.empty()) return TableFormat::kText;
  const std::optional<TableFormat> format = ParseTableFormat(options.format);
  if (!format || (!tables && *format != TableFormat::kText && *format != TableFormat::kJson)) {
    throw InputError("unknown format \"" + options.format + "\" (" +
                     (tables ? "text, markdown, csv or json" : "text or json") + ")");
  }
  return *format;
}

}  // namespace kvhost

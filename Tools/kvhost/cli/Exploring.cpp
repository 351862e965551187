/*
 * Turns the command line into exploration options and a format name into the index of its printer.
 */
#include "Exploring.h"

#include "Errors.h"

namespace kvhost {

ExploreOptions ExploreOptionsOf(const Options& options) {
  ExploreOptions explore;
  explore.allLanguages = options.allLanguages;
  // Zero means no bound was given, so the default in ExploreOptions stays.
  if (options.maxCases != 0) explore.maxCases = options.maxCases;
  return explore;
}

std::size_t FormatIndex(const Options& options, const std::vector<std::string>& formats) {
  const std::string named = options.json ? "json" : options.format;
  if (options.json && !options.format.empty() && options.format != "json") {
    throw InputError("--json is --format json; it does not go with --format " + options.format);
  }
  if (named.empty()) return 0;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (formats[i] == named) return i;
  }
  std::string names;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // Formats text, markdown, csv and json read "text, markdown, csv or json".
    names += (i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ") + formats[i];
  }
  throw InputError("unknown format \"" + options.format + "\" (" + names + ")");
}

}  // namespace kvhost

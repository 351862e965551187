// What explore and diff take from the command line alike: the bound and the
// languages, and the printer of their result that --format names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Explore.h"

namespace kvhost {

ExploreOptions ExploreOptionsOf(const Options& options);

// The index among `formats` of the one --format names (--json is --format
// json), 0 when none is named; InputError for a name not among them.
std::size_t FormatIndex(const Options& options, const std::vector<std::string>& formats);

// A command's printers, a row each: {format, print}. The one --format names,
// resolved once; the rows' formats are the names --format takes.
template <typename Row, std::size_t N>
const Row& PrinterOf(const Options& options, const Row (&rows)[N]) {
  std::vector<std::string> formats;
  for (const Row& row : rows) formats.push_back(row.format);
  return rows[FormatIndex(options, formats)];
}

}  // namespace kvhost

// What explore and diff take from the command line alike: the bound and the
// languages, and the output's format.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Explore.h"
#include "TableFormats.h"

namespace kvhost {

ExploreOptions ExploreOptionsOf(const Options& options);
// --format: text when not given; with `tables` false only text and json (diff's). --json is
// --format json.
TableFormat FormatOf(const Options& options, bool tables);

}  // namespace kvhost

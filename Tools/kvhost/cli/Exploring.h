// What explore and diff take from the command line alike: the actions, the
// bound and the languages, and the output's format.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Explore.h"
#include "TableFormats.h"
#include "setuphostsim/Actions.h"

namespace kvhost {

// The actions named, each known to kvhost (else InputError).
std::vector<const sim::ActionRow*> ActionsNamed(const std::vector<std::string>& names);
// All 23, in the simulator's order.
std::vector<const sim::ActionRow*> AllActions();
ExploreOptions ExploreOptionsOf(const Options& options);
// --format: text when not given; with `tables` false only text and json (diff's). --json is
// --format json.
TableFormat FormatOf(const Options& options, bool tables);

}  // namespace kvhost

// The names users type, in a scenario or on the command line, each found in
// the catalog or refused with one InputError that lists what the name can be.
#pragma once

#include <cstddef>
#include <string>

#include "Catalog.h"
#include "setuphostsim/Actions.h"

namespace kvhost {

const sim::ActionRow& ActionNamed(const std::string& name);
std::size_t ProductNamed(const std::string& name);
WORD LanguageNamed(const std::string& name);
VersionRow WindowsNamed(const std::string& name);

}  // namespace kvhost

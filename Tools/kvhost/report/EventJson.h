// The JSON of what kvhost records, shared by every document it writes: the
// computer, each event, the changes of the store, an input's class and an
// outcome of explore.
#pragma once

#include <string>
#include <vector>

#include "Changes.h"
#include "Computer.h"
#include "Explore.h"
#include "Host.h"
#include "JsonText.h"

namespace kvhost {

// The computer as fields: products and their states, the Windows version, the
// language and the language of the texts.
Json ComputerJson(const Computer& computer);
// {"real": true}: the module saw the machine kvhost runs on.
Json RealComputerJson();
Json EventJson(const Event& event);
Json ChangesJson(const std::vector<Change>& changes);
Json ClassJson(const Input& input, std::size_t which);
Json OutcomeJson(const Outcome& outcome);

}  // namespace kvhost

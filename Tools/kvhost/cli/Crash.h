// A crash is never a result. kvhost's exit statuses 0, 1 and 2 are verdicts
// that a CI system acts on; a fault in kvhost or in the module it runs, or an
// exception that nothing caught, ends kvhost with ExitStatus::kCrashed instead, after one
// line on standard error. On Windows (and under Wine) this replaces the
// system's own ending, which gives a status a CI system may read as a verdict
// (Wine's is 1 for a page fault, 3 for an abort).
#pragma once

#include "ExitStatus.h"

namespace kvhost {

// Installs the handlers for the rest of the process: the unhandled-exception
// filter on Windows, and the handler of an uncaught C++ exception.
void ExitOnCrash();

}  // namespace kvhost

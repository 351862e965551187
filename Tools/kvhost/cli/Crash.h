// A run that does not finish is never a result. kvhost's exit statuses 0, 1
// and 2 are verdicts that a CI system acts on; a fault in kvhost or in the
// module it runs, or an exception that nothing caught, ends kvhost with
// ExitStatus::kCrashed instead, after one line on standard error. On Windows
// (and under Wine) this replaces the system's own ending, which gives a
// status a CI system may read as a verdict (Wine's is 1 for a page fault, 3
// for an abort, 5 for a stack overflow).
//
// A process that is ended before the run finished says so too: the module
// calling exit() (or ExitProcess on Windows) ends kvhost with
// ExitStatus::kCutShort, whatever status it asked for; a signal that ends
// kvhost natively (SIGTERM, SIGINT, SIGHUP, SIGQUIT) gives its line and then
// ends the process as the signal does. What no code in the process sees
// cannot be told: _exit(), TerminateProcess, SIGKILL.
#pragma once

#include "ExitStatus.h"

namespace kvhost {

// Installs the handlers for the rest of the process: the unhandled-exception
// filter on Windows, the handler of an uncaught C++ exception, and those of
// an ending before RunFinished.
void ExitOnCrash();
// The run has finished: the process may now end with its verdict.
void RunFinished();

}  // namespace kvhost

// A module that ends the process in the middle of a run: its calls of the
// system's ways to end a process lead to kvhost's line and exit status
// instead (Running.h's EndCutShort), never to a status that reads as a
// verdict. Natively the module's exit() is the C library's, whose handlers at
// exit kvhost installs (Crash.h); on Windows the loaded DLL's own imports of
// ExitProcess and of the C runtimes' exit and _exit are redirected, since
// Wine calls no handler of the program as a process ends.
#pragma once

#include "setuphostsim/Module.h"

namespace kvhost {

void GuardExits(const sim::Module& module);

}  // namespace kvhost

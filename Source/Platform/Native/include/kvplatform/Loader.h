// The layer's loader, as a native module's entry glue sees it.
#pragma once

// Whether the process has begun to end (exit() was called, or main
// returned): a module unloaded from then on gets the process-termination
// form of its detach notification, as the Windows loader gives it.
extern "C" bool KvProcessIsEnding();
// Called by a module as it is loaded: from then on the process's end is seen
// before the modules loaded until then are unloaded.
extern "C" void KvWatchProcessEnd();

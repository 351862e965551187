// Watches what the Windows loader tells a loaded DLL: the loader's record of
// the DLL's entry point is pointed at a counting stand-in that calls the real
// entry point. Whatever the loader calls from then on (thread attach and
// detach, process detach) is counted, with the `reserved` of the detach.
#pragma once

#include <windows.h>

namespace loader {

struct EntryCounts {
  volatile LONG threadAttaches;
  volatile LONG threadDetaches;
  volatile LONG processDetaches;
  bool detachReservedSet;  // the last process detach had a non-null `reserved`
};

// Starts watching `module`; false if the loader's record of it cannot be
// found or does not hold the entry point its image names. One module at a
// time; the watch ends when the module is unloaded.
bool WatchEntry(HMODULE module);
const EntryCounts& Counts();
// Called inside the stand-in, right after the real entry point returned from
// a process detach.
void SetAfterDetach(void (*after)());

}  // namespace loader

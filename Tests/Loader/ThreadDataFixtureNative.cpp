// A shared object with thread-local data, whose load turns its thread
// notifications off as the module's does: the native loader model refuses it.
#include "kvplatform/Resources.h"
#include "kvplatform/Win32.h"

extern "C" {
__attribute__((visibility("default"))) extern const int kFixtureInstance;
const int kFixtureInstance = 0;
__attribute__((visibility("default"))) int* ThreadData();
}

namespace {
thread_local int t_data = 0;

__attribute__((constructor)) void Attach() { DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(&kFixtureInstance)); }
}  // namespace

int* ThreadData() { return &t_data; }

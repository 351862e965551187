#include "Units/UnitSupport.h"

#include "Support/TestPlatform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "kvplatform/Resources.h"
extern const KvResourceModule kModuleResources;
#endif

namespace {

// The module's code in this program allocates and frees host strings: count
// them from the first test on.
const bool kAttached = (testplatform::AttachToProgram(), true);

}  // namespace

HINSTANCE ModuleStringTable() {
  (void)kAttached;
#if defined(_WIN32)
  static const HMODULE table = LoadLibraryExW(L"KVSuiteExt.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return table;
#else
  return &kModuleResources;
#endif
}

// The native loader's model of DisableThreadLibraryCalls: it fails for a
// shared object with thread-local storage, as Windows' does for a DLL with a
// TLS directory, so the module's own call at load succeeds here exactly when
// it would on Windows.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "Support/Module.h"
#include "kvplatform/Control.h"
#include "setuphostsim/Module.h"

namespace {

struct LoadedObject {
  const char* file;
  const char* handleSymbol;  // what its entry point is given as its instance
  bool quiet;                // its thread notifications are off
};

// The fixture keeps thread-local data and turns notifications off at load,
// as the module does.
const LoadedObject kObjects[] = {{"KVSuiteExt.so", "kModuleResources", true},
                                 {"ThreadDataFixture.so", "kFixtureInstance", false}};

void PrintTo(const LoadedObject& object, std::ostream* out) { *out << object.file; }

class ThreadNotifications : public ::testing::TestWithParam<LoadedObject> {
 protected:
  void SetUp() override { module::Unload(); }
};

TEST_P(ThreadNotifications, TurnOffOnlyWithoutThreadLocalStorage) {
  const std::string path = sim::Module::NextToProgram(GetParam().file);
  void* object = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(object, nullptr) << dlerror();
  const auto instance = static_cast<HMODULE>(dlsym(object, GetParam().handleSymbol));
  ASSERT_NE(instance, nullptr);
  // The object's own call at load.
  EXPECT_EQ(kvplatform::ThreadNotificationsDisabled(instance) != 0, GetParam().quiet);
  EXPECT_EQ(DisableThreadLibraryCalls(instance) != FALSE, GetParam().quiet);
  dlclose(object);
}

INSTANTIATE_TEST_SUITE_P(Loader, ThreadNotifications, ::testing::ValuesIn(kObjects),
                         [](const ::testing::TestParamInfo<LoadedObject>& info) {
                           return std::string(info.param.quiet ? "Module" : "ThreadLocalStorage");
                         });

}  // namespace

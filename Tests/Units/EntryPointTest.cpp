// The module's entry point, called directly with each notification: it
// reports success to all of them, records the instance at process attach,
// and frees the two sample values only when FreeLibrary unloads the module,
// never at process termination.
#include "Frame/Module.h"
#include "Samples/Samples.h"
#include "Support/HostTest.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" HRESULT KV_STDCALL KVSuiteExt_Validate(kvsuite::HostObject* host);

namespace {

int g_processTermination = 0;  // only its address is passed, as the loader passes a non-null pointer

struct Notification {
  const char* name;
  DWORD reason;
  LPVOID reserved;
  bool freesValues;
};

const Notification kNotifications[] = {
    {"ThreadAttach", DLL_THREAD_ATTACH, nullptr, false},
    {"ThreadDetach", DLL_THREAD_DETACH, nullptr, false},
    {"FreeLibrary", DLL_PROCESS_DETACH, nullptr, true},
    {"ProcessTermination", DLL_PROCESS_DETACH, &g_processTermination, false},
};

class EntryPoint : public HostTest, public ::testing::WithParamInterface<Notification> {};

TEST_P(EntryPoint, FreesTheSampleValuesOnlyWhenFreeLibraryUnloads) {
  const Notification& n = GetParam();
  host.SetValue("Param1", "blah");
  host.SetValue("Param2", "test2");
  const long before = testplatform::LiveStrings();
  ASSERT_EQ(KVSuiteExt_Validate(host.object()), S_OK);
  ASSERT_EQ(testplatform::LiveStrings(), before + 2);
  EXPECT_EQ(DllMain(kvsuite::ModuleInstance(), n.reason, n.reserved), TRUE);
  EXPECT_EQ(testplatform::LiveStrings(), before + (n.freesValues ? 0 : 2));
  kvsuite::ReleaseSampleParameters();
  EXPECT_EQ(testplatform::LiveStrings(), before);
}

INSTANTIATE_TEST_SUITE_P(Loader, EntryPoint, ::testing::ValuesIn(kNotifications),
                         [](const ::testing::TestParamInfo<Notification>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(HostTest, ProcessAttachRecordsTheInstanceAndNothingElse) {
  const HINSTANCE previous = kvsuite::ModuleInstance();
  static int someInstance = 0;
  const auto instance = reinterpret_cast<HINSTANCE>(&someInstance);
  const long live = testplatform::LiveStrings();
  EXPECT_EQ(DllMain(instance, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(kvsuite::ModuleInstance(), instance);
  EXPECT_EQ(testplatform::LiveStrings(), live);
  EXPECT_EQ(host.Calls(/*withReferences=*/true), HostCalls{});
  kvsuite::SetModuleInstance(previous);
}

}  // namespace

// The entry point's part in the stack guard: where the loader left the
// default value it gives the guard one of this load, and a guard that the
// loader set stays as it is.
#include <gtest/gtest.h>

#include "Frame/Module.h"
#include "Frame/StackGuard.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

class EntryPointGuard : public ::testing::Test {
 protected:
  void TearDown() override { __stack_chk_guard = saved_; }
  const uintptr_t saved_ = __stack_chk_guard;
};

TEST_F(EntryPointGuard, ReplacesTheDefaultAtProcessAttach) {
  __stack_chk_guard = KV_STACK_GUARD_DEFAULT;
  ASSERT_EQ(DllMain(kvsuite::ModuleInstance(), DLL_PROCESS_ATTACH, nullptr), TRUE);
  const uintptr_t first = __stack_chk_guard;
  EXPECT_NE(first, KV_STACK_GUARD_DEFAULT);
  EXPECT_NE(first, 0u);
  __stack_chk_guard = KV_STACK_GUARD_DEFAULT;
  ASSERT_EQ(DllMain(kvsuite::ModuleInstance(), DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_NE(__stack_chk_guard, first) << "two loads seeded the same guard";
}

TEST_F(EntryPointGuard, KeepsTheGuardThatTheLoaderSet) {
  constexpr uintptr_t kFromLoader = 0x1234ABCDu;
  __stack_chk_guard = kFromLoader;
  ASSERT_EQ(DllMain(kvsuite::ModuleInstance(), DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(__stack_chk_guard, kFromLoader);
  // Nothing but process attach touches it.
  for (DWORD reason : {DWORD{DLL_THREAD_ATTACH}, DWORD{DLL_THREAD_DETACH}}) {
    __stack_chk_guard = KV_STACK_GUARD_DEFAULT;
    DllMain(kvsuite::ModuleInstance(), reason, nullptr);
    EXPECT_EQ(__stack_chk_guard, KV_STACK_GUARD_DEFAULT) << reason;
  }
}

}  // namespace

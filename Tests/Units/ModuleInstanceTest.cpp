// The module's instance handle decides where its texts come from.
#include "Frame/Module.h"
#include "Support/HostTest.h"

#if !defined(_WIN32)
#include "kvplatform/Resources.h"
#endif

extern "C" HRESULT KV_STDCALL InitMaintSummary(kvsuite::HostObject* host);

namespace {

TEST_F(HostTest, MaintenanceSummaryWithoutItsVerbsLeavesTheParenthesesEmpty) {
  // The module's code run from this program, whose own resources hold no
  // string table: both verbs come back empty.
#if defined(_WIN32)
  kvsuite::SetModuleInstance(GetModuleHandleW(nullptr));
#else
  static const KvResourceModule kNoStrings = {nullptr, 0};
  kvsuite::SetModuleInstance(&kNoStrings);
#endif
  SetFeature(host, "TavroWS", {"true", "0", "install"});
  SetFeature(host, "Felica", {"", "1", "remove"});
  EXPECT_EQ(InitMaintSummary(host.object()), S_OK);
  kvsuite::SetModuleInstance(nullptr);
  EXPECT_EQ(host.Get("KVInstallSummary"), "Tavro Halvane Workstation ()\n\nFelica Driver ()\n\n");
}

}  // namespace

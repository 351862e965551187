// The installed-product probes as the actions use them. The probes called on
// their own are in Units/ProductProbeTest.cpp.
#include "Support/ActionTest.h"

namespace {

TEST_F(ActionTest, ProbeReadsNoValueOfItsKey) {
  // An empty key counts as installed: only that it opens matters.
  Install(Product::kKiosk);
  host.Set("TAVROWS", "true");
  host.Set("FEATURE[TavroWS].installState", "0");
  EXPECT_EQ(Run("Clicked_TavroWS"), S_OK);
  EXPECT_EQ(host.Log(), (std::vector<std::string>{"TAVROWS = 'true'", "Tavro Kiosk is installed"}));
}

TEST_F(ActionTest, ProbeWhoseSentenceCannotBeAllocatedClosesItsKey) {
  Install(Product::kAdminTools);
  // InitAdminFeatures probes the tools first; fail the allocation of its sentence.
  testplatform::FailAllocationAt(1);
  EXPECT_EQ(Run("InitAdminFeatures"), E_OUTOFMEMORY);
  EXPECT_EQ(host.Calls(), (HostCalls{Probe(Product::kAdminTools)}));
  EXPECT_EQ(testplatform::OpenKeys(), 0);
}

}  // namespace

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

// Every probe opens its key for reading and nothing more, and without a
// registry-view flag: a 32-bit module on 64-bit Windows then reads the 32-bit
// view, where the products register. A wider mask is refused to a standard
// user and to keys that their access list makes read-only.
TEST_F(ActionTest, ProbesOpenTheirKeysForReadingOnlyInTheDefaultView) {
  testplatform::ClearKeyAccesses();
  host.Set("FEATURE[TavroAdminTool].actionState", "install");
  EXPECT_EQ(Run("InitAdminFeatures"), S_OK);
  const std::vector<REGSAM> accesses = testplatform::KeyAccesses();
  ASSERT_EQ(accesses.size(), 3u) << "the tools, the workstation and the server are probed";
  for (const REGSAM access : accesses) {
    EXPECT_EQ(access, static_cast<REGSAM>(KEY_READ)) << std::hex << "access mask 0x" << access;
  }
}

// The edition click probes the other edition's product; both kinds of key
// count as installed.
struct KeyKind {
  const char* name;
  testplatform::KeyState state;
};

class InstalledKey : public ActionTest, public ::testing::WithParamInterface<KeyKind> {};

TEST_P(InstalledKey, CountsAsInstalled) {
  Install(Product::kKiosk, GetParam().state);
  host.Set("TAVROWS", "true");
  host.Set("FEATURE[TavroWS].installState", "0");
  EXPECT_EQ(Run("Clicked_TavroWS"), S_OK);
  EXPECT_EQ(host.Log(), (std::vector<std::string>{"TAVROWS = 'true'", "Tavro Kiosk is installed"}));
  EXPECT_EQ(host.Get("TAVROWS"), "") << "the click is refused over the installed kiosk";
}

// A key that allows reading and refuses writing: as a standard user sees the
// products' keys, and as an access list may make them for everyone.
const KeyKind kInstalledKeys[] = {{"Writable", testplatform::KeyState::kPresent},
                                  {"ReadOnly", testplatform::KeyState::kReadOnly}};

INSTANTIATE_TEST_SUITE_P(Probes, InstalledKey, ::testing::ValuesIn(kInstalledKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// On 64-bit Windows the module reads the 32-bit view alone: a product
// registered only below WOW6432Node is found, one registered only in the
// 64-bit view is not. The tests' Wine prefix is a 64-bit one; the native
// layer has both views.
struct ViewCase {
  const char* name;
  testplatform::RegistryView view;
  bool found;
};

const ViewCase kViews[] = {{"ThirtyTwoBitViewIsRead", testplatform::RegistryView::k32Bit, true},
                           {"SixtyFourBitViewIsNot", testplatform::RegistryView::k64Bit, false}};

class RegistryView : public ActionTest, public ::testing::WithParamInterface<ViewCase> {
 protected:
  void TearDown() override {
    if (testplatform::HasRegistryViews()) {
      testplatform::SetProductKeyInView(ProductKey(Product::kKiosk), GetParam().view, /*present=*/false);
    }
    ActionTest::TearDown();
  }
};

TEST_P(RegistryView, ProductIsFoundOnlyInTheModulesOwnView) {
  ASSERT_TRUE(testplatform::HasRegistryViews()) << "the tests need a 64-bit Wine prefix (WINEARCH=win64)";
  testplatform::SetProductKeyInView(ProductKey(Product::kKiosk), GetParam().view, /*present=*/true);
  host.Set("TAVROWS", "true");
  host.Set("FEATURE[TavroWS].installState", "0");
  EXPECT_EQ(Run("Clicked_TavroWS"), S_OK);
  std::vector<std::string> log{"TAVROWS = 'true'"};
  if (GetParam().found) log.push_back("Tavro Kiosk is installed");
  EXPECT_EQ(host.Log(), log);
}

INSTANTIATE_TEST_SUITE_P(Probes, RegistryView, ::testing::ValuesIn(kViews),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The installed-product probes, called directly on a HostApi of the fake host.
#include "Domain/Products.h"
#include "Support/HostTest.h"

namespace {

// One product's probe with the key that should satisfy it and the exact sentence it logs when it
// finds that key.
struct ProbeCase {
  const char* name;
  kvsuite::ProductProbe probe;
  Product product;
  const char* sentence;
};

const ProbeCase kProbes[] = {
    {"Workstation", &kvsuite::IsTavroWorkstationInstalled, Product::kWorkstation, "Tavro WS is installed"},
    {"Kiosk", &kvsuite::IsTavroKioskInstalled, Product::kKiosk, "Tavro Kiosk is installed"},
    {"Server", &kvsuite::IsTavroServerInstalled, Product::kServer, "Tavro Server is installed"},
    {"AdminTools", &kvsuite::IsTavroAdminToolsInstalled, Product::kAdminTools,
     "Tavro Administration Tools is installed"},
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter, where it
// would otherwise dump the structure's bytes.
void PrintTo(const ProbeCase& probe, std::ostream* out) { *out << probe.name; }

class ProbeTest : public HostTest, public ::testing::WithParamInterface<ProbeCase> {
 protected:
  // The reference that QueryInterface returns is held in api_ until TearDown, so the host's
  // reference count stays level around each probe.
  void SetUp() override {
    HostTest::SetUp();
    void* pointer = nullptr;
    host.object()->vtbl->QueryInterface(host.object(), &kvsuite::kHostApiId, &pointer);
    api_ = static_cast<kvsuite::HostApi*>(pointer);
  }
  void TearDown() override {
    api_->vtbl->Release(api_);
    HostTest::TearDown();
  }

  // Calls the probe as an action does: with a reference of its own.
  bool Probe(const kvsuite::ProductProbe& probe) {
    bool installed = false;
    // Share adds a reference for the probe to consume, and the count is compared once the call is
    // over. A probe that kept its reference would leave the count one higher, and one that
    // released it twice would leave it lower.
    const long before = host.References();
    EXPECT_EQ(probe(kvsuite::InterfaceRef<kvsuite::HostApi>::Share(api_), &installed), S_OK);
    EXPECT_EQ(host.References(), before) << "the probe must release the reference it was given";
    return installed;
  }

  kvsuite::HostApi* api_ = nullptr;
};

TEST_P(ProbeTest, AbsentKeyIsNotInstalledAndNotLogged) {
  // The log is checked as well as the answer, since a probe that spoke up about a missing product
  // would mislead whoever reads the setup log.
  EXPECT_FALSE(Probe(*GetParam().probe));
  EXPECT_EQ(host.Log(), std::vector<std::string>{});
}

TEST_P(ProbeTest, KeyThatOpensIsInstalledAndLoggedOnce) {
  Install(GetParam().product);
  EXPECT_TRUE(Probe(*GetParam().probe));
  EXPECT_EQ(host.Log(), std::vector<std::string>{GetParam().sentence});
}

TEST_P(ProbeTest, KeyThatRefusesAccessIsNotInstalled) {
  // The key exists here but cannot be opened, which shows that the answer depends on a successful
  // open and not on the key's presence. A refusal is not reported as an error either: Probe still
  // expects S_OK.
  Install(GetParam().product, testplatform::KeyState::kAccessDenied);
  EXPECT_FALSE(Probe(*GetParam().probe));
  EXPECT_EQ(host.Log(), std::vector<std::string>{});
}

TEST_P(ProbeTest, KeyThatAllowsOnlyReadingIsInstalled) {
  // A probe that asked for any right beyond reading would be refused by this key and would answer
  // false.
  Install(GetParam().product, testplatform::KeyState::kReadOnly);
  EXPECT_TRUE(Probe(*GetParam().probe));
  EXPECT_EQ(host.Log(), std::vector<std::string>{GetParam().sentence});
}

TEST_P(ProbeTest, OpensExactlyItsOwnKeyForReadingInTheDefaultView) {
  std::vector<std::string> opened;
  testplatform::SetKeyOpenObserver([&opened](const std::u16string& subKey) { opened.push_back(Utf8(subKey)); });
  testplatform::ClearKeyAccesses();
  EXPECT_FALSE(Probe(*GetParam().probe));
  // Comparing the whole list proves a single open: a second try, or a look at another product's
  // key, would add an entry. The key is absent in this run, so the observer must report failed
  // opens too.
  EXPECT_EQ(opened, std::vector<std::string>{Utf8(ProductKey(GetParam().product))});
  // Reading rights alone and no registry-view flag.
  EXPECT_EQ(testplatform::KeyAccesses(), std::vector<REGSAM>{KEY_READ});
  // Only its own product's key counts: the other three installed change nothing.
  for (const ProbeCase& other : kProbes) {
    // The product under test stays absent while the others are installed, so a probe that used a
    // wrong key would now answer true.
    if (other.product != GetParam().product) Install(other.product);
  }
  EXPECT_FALSE(Probe(*GetParam().probe));
}

TEST_P(ProbeTest, KeepsNoAnswerBetweenCalls) {
  Install(GetParam().product);
  EXPECT_TRUE(Probe(*GetParam().probe));
  // Removing the key between the calls exposes a cached answer, which would still be true. The log
  // keeps one sentence, from the first call, because the second finds nothing to report.
  Install(GetParam().product, testplatform::KeyState::kAbsent);
  EXPECT_FALSE(Probe(*GetParam().probe));
  EXPECT_EQ(host.Log(), std::vector<std::string>{GetParam().sentence});
}

INSTANTIATE_TEST_SUITE_P(Probes, ProbeTest, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#include "Support/HostTest.h"

#include <cstdlib>

#include "Support/TestPlatform.h"
#include "setuphostsim/FeatureNames.h"

unsigned short RunLanguage() {
  const char* language = std::getenv("KV_EXPECT_LANGUAGE");
  // Read as hexadecimal with or without 0x: "0011" gives 17, Japanese. Text that is no number
  // gives 0, which matches no row of the expected texts.
  return static_cast<unsigned short>(language ? std::strtoul(language, nullptr, 16) : 0x0409);
}

namespace {

// A run in another language speaks it from the start where a test may choose
// the language (natively); Windows takes it from the locale the run starts in.
const bool kRunLanguageChosen = [] {
  if (std::getenv("KV_EXPECT_LANGUAGE") == nullptr || !testplatform::CanSetLanguage()) return false;
  testplatform::SetLanguage(RunLanguage());
  return true;
}();

struct ProductNames {
  const char* key;       // the last part of its key
  const char* sentence;  // logged when it is found
};

// Indexed by Product.
const ProductNames kProductNames[] = {
    {"Tavro for AD Workstation", "Tavro WS is installed"},
    {"Tavro Kiosk", "Tavro Kiosk is installed"},
    {"Tavro for Active Directory Server", "Tavro Server is installed"},
    {"Tavro Administration Tools", "Tavro Administration Tools is installed"},
};

}  // namespace

std::u16string ProductKey(Product product) { return u"Software\\Kelvorin\\Products\\" + Utf16(ProductName(product)); }

// The enumerator is the array index, so Product and kProductNames must keep the same order.
std::string ProductName(Product product) { return kProductNames[static_cast<int>(product)].key; }

std::string FoundSentence(Product product) { return kProductNames[static_cast<int>(product)].sentence; }

void HostTest::SetUp() {
  testplatform::ClearProductKeys();
  testplatform::ResetCounters();
  // Looks up observed_ at each open, not once here, so a later Observe redirects the opens that
  // follow.
  testplatform::SetKeyOpenObserver([this](const std::u16string& subKey) {
    const std::string key = Utf8(subKey);
    // Keeps what follows the last backslash, the form Probe() expects. Without a backslash rfind
    // gives npos, npos + 1 wraps to 0 and the whole key stays.
    observed_->Note("RegOpenKey", key.substr(key.rfind('\\') + 1));
  });
  // A baseline and not zero, as a module that stays loaded between tests may still hold strings.
  liveAtStart_ = testplatform::LiveStrings();
}

void HostTest::TearDown() {
  testplatform::RestoreWindowsVersion();
  testplatform::SetKeyOpenObserver(nullptr);
  testplatform::ClearProductKeys();
  testplatform::ResetCounters();
  EXPECT_EQ(host.References(), 0) << "an interface reference was left behind";
  EXPECT_EQ(testplatform::LiveStrings(), liveAtStart_) << "a host string was left behind";
  EXPECT_EQ(testplatform::BadFrees(), 0u) << "a host string was freed twice or was never the module's";
  EXPECT_EQ(testplatform::OpenKeys(), 0) << "a registry key was left open";
  EXPECT_EQ(host.NonEmptyReceivers(), 0) << "a receiving string was handed to the host unemptied";
}

void HostTest::Install(Product product, testplatform::KeyState state) {
  testplatform::SetProductKey(ProductKey(product), state);
}

HostCall Get(const std::string& name) { return {"GetProperty", {name}}; }
HostCall GetValue(const std::string& name) { return {"GetValue", {name}}; }
HostCall Log(const std::string& line) { return {"WriteLog", {line}}; }
HostCall Set(const std::string& name, const std::string& value) { return {"SetProperty", {name, value}}; }
HostCall Warning(TextId message, TextId caption) {
  // The final "0" is the answer variable as the module hands it in, not the user's reply.
  return {"ShowMessage", {TextOfRun(message), TextOfRun(caption), "48", "0"}};
}
HostCall Dialog(const std::string& name) { return {"ShowDialog", {name, "0"}}; }
HostCall Probe(Product product) { return {"RegOpenKey", {ProductName(product)}}; }

void SetFeature(FakeHost& host, const std::string& id, const FeatureValues& values) {
  const std::pair<std::string, const char*> properties[] = {
      {sim::CheckboxOf(id), values.checkbox},
      {sim::InstallStateOf(id), values.installState},
      {sim::ActionStateOf(id), values.actionState},
  };
  for (const auto& [name, value] : properties) {
    // Null removes the property, while "" sets it to an empty value; the module can meet both.
    if (value == nullptr) {
      host.Unset(name);
    } else {
      host.Set(name, value);
    }
  }
}

bool RunsOnWindowsXp() {
  DWORD platformId = 0, major = 0, minor = 0;
  testplatform::WindowsVersion(&platformId, &major, &minor);
  return platformId == 2 && major == 5 && minor == 1;
}

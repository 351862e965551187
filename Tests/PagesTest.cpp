// Page set-up and the driver dialogs.
#include <cstdlib>

#include "Support/ActionTest.h"
#include "Support/Features.h"

namespace {

// The order matters: ClientPageWrites turns this list into the expected calls, and the tests
// compare whole call lists, so the same ids in another order would fail. TavroWS is left out
// because its request has to survive the page's set-up.
const char* const kClearedOnClientPage[] = {"TavroKiosk",     "CardReaders",     "CardReadersXP", "ValidityNonSecure",
                                            "ValiditySecure", "ValiditySecure2", "Felica"};

// Builds the complete list of calls InitClientFeatures may make: seven clearing writes, preceded
// by the XP flag when xp is true, so eight in that case. Without XP no write of the flag is
// expected at all, not even an empty one.
HostCalls ClientPageWrites(bool xp) {
  HostCalls writes;
  if (xp) writes.push_back(Set("XP", "1"));
  for (const char* id : kClearedOnClientPage) writes.push_back(Set(std::string("FEATURE[") + id + "].actionState", ""));
  return writes;
}

// The client page's set-up, whose XP flag depends on the Windows version the
// module finds: the Windows-version runs repeat this suite.
class ClientPage : public ActionTest {};

TEST_F(ClientPage, ClearsTheRequestsButTheWorkstations) {
  // Each feature starts with an install request, so an empty action state afterwards can only be
  // the action's doing.
  for (const char* id : kClientFeatureIds) {
    SetFeature(host, id, {"true", "1", "install"});
  }
  EXPECT_EQ(Run("InitClientFeatures"), S_OK);
  // Reads are recorded along with writes, so equality with the writes alone also shows that the
  // set-up asks the host for nothing.
  EXPECT_EQ(host.Calls(), ClientPageWrites(RunsOnWindowsXp()));
  EXPECT_EQ(host.Get("FEATURE[TavroWS].actionState"), "install");
  EXPECT_EQ(host.Get("FEATURE[TavroKiosk].actionState"), "");
  EXPECT_EQ(host.Get("TAVROKIOSK"), "true");
}

// The second run has to repeat every write even though the states are already empty. The call
// record runs on across both runs, so the expectation is the single list joined to itself: 14
// calls, or 16 on XP.
TEST_F(ClientPage, TwiceLeavesWhatOnceLeaves) {
  host.Set("FEATURE[Felica].actionState", "remove");
  Run("InitClientFeatures");
  Run("InitClientFeatures");
  const HostCalls once = ClientPageWrites(RunsOnWindowsXp());
  HostCalls twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(host.Calls(), twice);
  EXPECT_EQ(host.Get("FEATURE[Felica].actionState"), "");
}

// The Windows XP test: NT platform, version 5.1, nothing else.
struct VersionCase {
  const char* name;
  DWORD platformId;
  DWORD major;
  DWORD minor;
  // The version numbers are handed over even when this is set. The FailedQuery row uses XP's own
  // 2, 5, 1, so its false flag can come only from the failure.
  bool queryFails;
  bool xp;
};

// Most rows move one part away from platform 2, version 5.1: 5.0 and 5.2 bracket the minor
// version, and platforms 1 and 0 keep 5.1, so a test that ignored the platform would fail there.
const VersionCase kVersions[] = {
    {"Xp", 2, 5, 1, false, true},           {"Windows2000", 2, 5, 0, false, false},
    {"Xp64And2003", 2, 5, 2, false, false}, {"Vista", 2, 6, 0, false, false},
    {"Windows10", 2, 10, 0, false, false},  {"Windows9xFamily", 1, 5, 1, false, false},
    {"Win32s", 0, 5, 1, false, false},      {"FailedQuery", 2, 5, 1, true, false},
};

void PrintTo(const VersionCase& version, std::ostream* out) { *out << version.name; }

class WindowsVersionTable : public ActionTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(WindowsVersionTable, FlagsXpFirstOnClientPageSetUpAndValidation) {
  if (!testplatform::CanSetWindowsVersion()) GTEST_SKIP() << "the version is set per run under Wine";
  const VersionCase& version = GetParam();
  testplatform::SetWindowsVersion(version.platformId, version.major, version.minor, version.queryFails);
  // A value the module does not write itself tells "left alone" apart from "written" in the last
  // check.
  host.Set("XP", "before");
  EXPECT_EQ(Run("InitClientFeatures"), S_OK);
  EXPECT_EQ(host.Calls(), ClientPageWrites(version.xp));
  // Drops the set-up's calls so that front() below is the first call of the validation.
  host.ClearCalls();
  for (const char* id : kClearedOnClientPage) host.Set(std::string("FEATURE[") + id + "].installState", "0");
  host.Set("FEATURE[TavroWS].installState", "0");
  EXPECT_EQ(Run("ValidateClientFeatures"), S_OK);
  const HostCalls calls = host.Calls();
  // Only the first call is pinned: on XP the flag comes before any feature is looked at, and
  // elsewhere the validation starts straight away with the workstation's install state.
  EXPECT_EQ(calls.front(), version.xp ? Set("XP", "1") : Get("FEATURE[TavroWS].installState"));
  EXPECT_EQ(host.Get("XP"), std::string(version.xp ? "1" : "before"));
}

INSTANTIATE_TEST_SUITE_P(Pages, WindowsVersionTable, ::testing::ValuesIn(kVersions),
                         [](const auto& info) { return std::string(info.param.name); });

// Under Wine the version is the one this program was started with
// (KV_EXPECT_WINDOWS, set by the run, says which); natively the default.
TEST_F(ClientPage, WindowsVersionOfThisRunDecidesTheXpFlag) {
  DWORD platformId = 0, major = 0, minor = 0;
  testplatform::WindowsVersion(&platformId, &major, &minor);
  // The variable holds major and minor joined by a dot, as in "5.1". An assertion ends the test
  // here, so a run set up with the wrong version is not reported as a wrong flag.
  if (const char* expected = std::getenv("KV_EXPECT_WINDOWS")) {
    ASSERT_EQ(std::to_string(major) + "." + std::to_string(minor), expected)
        << "the run did not get the Windows version it asked for";
  }
  EXPECT_EQ(Run("InitClientFeatures"), S_OK);
  EXPECT_EQ(host.Calls(), ClientPageWrites(platformId == 2 && major == 5 && minor == 1));
  host.ClearCalls();
  // The set-up may just have written the flag. With it removed, a "1" below must come from the
  // validation, and elsewhere the property must stay absent.
  host.Unset("XP");
  EXPECT_EQ(Run("ValidateClientFeatures"), S_OK);
  EXPECT_EQ(host.Get("XP"), RunsOnWindowsXp() ? std::optional<std::string>("1") : std::nullopt);
}

struct AdminPageCase {
  const char* name;
  std::vector<Product> installed;
  // The products looked up, in order, ending with the first one found. When none is found it lists
  // all three.
  std::vector<Product> probed;
  const char* written;  // null: nothing
};

using P = Product;

// The lookup order is tools, workstation, server. Installed tools give an empty request, a
// workstation or server without them gives "install", and a kiosk is never looked up, so OnlyKiosk
// ends like Nothing.
const AdminPageCase kAdminPage[] = {
    {"ToolsInstalled", {P::kAdminTools}, {P::kAdminTools}, ""},
    {"ToolsAndProductsInstalled", {P::kAdminTools, P::kWorkstation, P::kServer}, {P::kAdminTools}, ""},
    {"Workstation", {P::kWorkstation}, {P::kAdminTools, P::kWorkstation}, "install"},
    {"WorkstationAndServer", {P::kWorkstation, P::kServer}, {P::kAdminTools, P::kWorkstation}, "install"},
    {"Server", {P::kServer}, {P::kAdminTools, P::kWorkstation, P::kServer}, "install"},
    {"Nothing", {}, {P::kAdminTools, P::kWorkstation, P::kServer}, nullptr},
    {"OnlyKiosk", {P::kKiosk}, {P::kAdminTools, P::kWorkstation, P::kServer}, nullptr},
};

void PrintTo(const AdminPageCase& c, std::ostream* out) { *out << c.name; }

class AdminPage : public ActionTest, public ::testing::WithParamInterface<AdminPageCase> {};

TEST_P(AdminPage, PreselectsOrWithdrawsTheTools) {
  const AdminPageCase& c = GetParam();
  // Both features start with a marker, so a feature the action does not write can be recognised by
  // it afterwards.
  host.Set("FEATURE[TavroAdminTool].actionState", "held");
  host.Set("FEATURE[SkarnTool].actionState", "held");
  for (Product product : c.installed) Install(product);
  EXPECT_EQ(Run("InitAdminFeatures"), S_OK);
  HostCalls expected;
  for (Product product : c.probed) expected.push_back(Probe(product));
  // Probing stops at the first product found, so at most one sentence.
  if (c.written)
    expected.insert(expected.end(),
                    {Log(FoundSentence(c.probed.back())), Set("FEATURE[TavroAdminTool].actionState", c.written)});
  // For Workstation this is four calls: two probes, the log sentence for the workstation, then the
  // write of "install". For Nothing it is the three probes alone.
  EXPECT_EQ(host.Calls(), expected);
  EXPECT_EQ(host.Get("FEATURE[TavroAdminTool].actionState"), std::string(c.written ? c.written : "held"));
  EXPECT_EQ(host.Get("FEATURE[SkarnTool].actionState"), "held");
}

INSTANTIATE_TEST_SUITE_P(Pages, AdminPage, ::testing::ValuesIn(kAdminPage),
                         [](const auto& info) { return std::string(info.param.name); });

// If the refused key counted as installed tools, the request would be cleared as in the
// ToolsInstalled row. Getting "install" shows that the search went on and found the server.
TEST_F(ActionTest, AdminPageCountsAKeyThatRefusesAccessAsAbsent) {
  Install(Product::kAdminTools, testplatform::KeyState::kAccessDenied);
  Install(Product::kServer);
  EXPECT_EQ(Run("InitAdminFeatures"), S_OK);
  EXPECT_EQ(host.Get("FEATURE[TavroAdminTool].actionState"), "install");
}

struct DialogCase {
  const char* action;
  const char* dialog;
};

const DialogCase kDialogs[] = {{"ShowDriversModal", "KVDrivers"}, {"ShowMaintDriversModal", "KVMaintDrivers"}};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.action; }

class DriverDialog : public ActionTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DriverDialog, OpensItsDialogOnceWithAnEmptyResultSlot) {
  EXPECT_EQ(Run(GetParam().action), S_OK);
  EXPECT_EQ(host.Calls(), HostCalls{Dialog(GetParam().dialog)});
}

// The dialog's failure must neither reach the caller nor keep the next run from opening the dialog
// again, which is why the action runs twice.
TEST_P(DriverDialog, ReturnsSuccessWhateverTheHostAnswers) {
  host.operationResult = E_FAIL;
  EXPECT_EQ(Run(GetParam().action), S_OK);
  EXPECT_EQ(Run(GetParam().action), S_OK);
  EXPECT_EQ(host.Calls(), (HostCalls{Dialog(GetParam().dialog), Dialog(GetParam().dialog)}));
}

INSTANTIATE_TEST_SUITE_P(Pages, DriverDialog, ::testing::ValuesIn(kDialogs),
                         [](const auto& info) { return std::string(info.param.action); });

}  // namespace

// The validation actions: the edition exclusion and the administration
// tools' prerequisite when the user moves on, and the ticking of installed
// features on the two pages.
#include <algorithm>

#include "Support/ActionTest.h"
#include "Support/Features.h"
#include "setuphostsim/FeatureNames.h"

namespace {

using testplatform::KeyState;

// One direction of the exclusion: the action under test validates the own feature against the
// other edition. The sentence is what the log gets when both are requested; the product and its
// message belong to the other edition already being on the computer.
struct Edition {
  const char* action;
  const char* own;
  const char* other;
  const char* otherRequestedSentence;
  Product otherProduct;
  TextId otherInstalledMessage;
};

// The two rows mirror each other, so each case of the rule is checked in both directions.
const Edition kEditions[] = {
    {"ValidateTavroWS", "TavroWS", "TavroKiosk", "Tavro Kiosk is checked", Product::kKiosk, TextId::kKioskInstalled},
    {"ValidateTavroKiosk", "TavroKiosk", "TavroWS", "Tavro WS is checked", Product::kWorkstation,
     TextId::kWorkstationInstalled},
};

// When both reasons hold, the request counts first: BothRequestedOtherInstalled expects
// kBothRequested although the product is present.
enum class Refusal { kNone, kBothRequested, kOtherInstalled };

// The two flags say how far the action gets before it stops. An own state of "install" makes it
// read the other state, and only if that is not "install" does it look for the other product, so a
// row with probes also has readsOther.
struct EditionCase {
  const char* name;
  const char* own;    // action state; null: absent
  const char* other;  // action state; null: absent
  KeyState otherProduct;
  bool readsOther;
  bool probes;
  Refusal refusal;
};

// Only the exact text "install" is a request: "Install" and "install " end the action after the
// own state is logged. On the other side "INSTALL" is no request either, so the action goes on to
// the probe. A key that refuses access is probed but counts as not installed.
const EditionCase kEditionCases[] = {
    {"NotRequested", "", "install", KeyState::kPresent, false, false, Refusal::kNone},
    {"Absent", nullptr, "install", KeyState::kPresent, false, false, Refusal::kNone},
    {"RemoveRequested", "remove", "install", KeyState::kPresent, false, false, Refusal::kNone},
    {"CapitalInstall", "Install", "install", KeyState::kPresent, false, false, Refusal::kNone},
    {"InstallWithBlank", "install ", "install", KeyState::kPresent, false, false, Refusal::kNone},
    {"BothRequested", "install", "install", KeyState::kAbsent, true, false, Refusal::kBothRequested},
    {"BothRequestedOtherInstalled", "install", "install", KeyState::kPresent, true, false, Refusal::kBothRequested},
    {"OtherInstalled", "install", "", KeyState::kPresent, true, true, Refusal::kOtherInstalled},
    {"OtherRemovedButInstalled", "install", "remove", KeyState::kPresent, true, true, Refusal::kOtherInstalled},
    {"OtherAbsentInstalled", "install", nullptr, KeyState::kPresent, true, true, Refusal::kOtherInstalled},
    {"OtherCapitalInstall", "install", "INSTALL", KeyState::kAbsent, true, true, Refusal::kNone},
    {"Free", "install", "", KeyState::kAbsent, true, true, Refusal::kNone},
    {"OtherKeyRefusesAccess", "install", "", KeyState::kAccessDenied, true, true, Refusal::kNone},
};

// GoogleTest finds these overloads through the argument's type and prints the short name in a
// failure instead of the bytes of the struct.
void PrintTo(const Edition& edition, std::ostream* out) { *out << edition.action; }
void PrintTo(const EditionCase& c, std::ostream* out) { *out << c.name; }

class EditionValidation : public ActionTest, public ::testing::WithParamInterface<std::tuple<Edition, EditionCase>> {};

TEST_P(EditionValidation, FollowsTheRule) {
  const auto& [edition, c] = GetParam();
  const std::string own = std::string("FEATURE[") + edition.own + "].actionState";
  const std::string other = std::string("FEATURE[") + edition.other + "].actionState";
  // The three values are the checkbox, the install state and the action state; a null one leaves
  // the property absent.
  SetFeature(host, edition.own, {"true", "0", c.own});
  SetFeature(host, edition.other, {"true", "0", c.other});
  Install(edition.otherProduct, c.otherProduct);

  EXPECT_EQ(Run(edition.action), S_OK);

  // The expected calls are built in the order in which the action must make them. An absent own
  // state is logged like an empty one, as ''.
  HostCalls expected = {Get(own), Log(own + " = '" + (c.own ? c.own : "") + "'")};
  if (c.readsOther) expected.push_back(Get(other));
  // With both requested the answer is known without the computer, so this path has no probe.
  if (c.refusal == Refusal::kBothRequested) {
    expected.push_back(Log(edition.otherRequestedSentence));
    expected.push_back(Warning(TextId::kEditionsExclusive, TextId::kClientCaption));
  }
  if (c.probes) {
    expected.push_back(Probe(edition.otherProduct));
    // Only a key that was really found is logged; the probe that is refused access leaves no
    // sentence.
    if (c.otherProduct == KeyState::kPresent) expected.push_back(Log(FoundSentence(edition.otherProduct)));
  }
  if (c.refusal == Refusal::kOtherInstalled)
    expected.push_back(Warning(edition.otherInstalledMessage, TextId::kClientCaption));
  // Each refusal withdraws the edition's own request, after the warning has been shown.
  if (c.refusal != Refusal::kNone) expected.push_back(Set(own, ""));
  // The whole sequence is compared, so an extra read, a second message or a changed order fails as
  // well.
  EXPECT_EQ(host.Calls(), expected);
  // The other edition's request is never touched.
  EXPECT_EQ(host.Get(other), c.other ? std::optional<std::string>(c.other) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(ValidationRule, EditionValidation,
                         ::testing::Combine(::testing::ValuesIn(kEditions), ::testing::ValuesIn(kEditionCases)),
                         [](const auto& info) {
                           // Gives names such as TavroWS_BothRequested. GoogleTest needs them
                           // unique and free of blanks, hence the row names without spaces.
                           return std::string(std::get<0>(info.param).own) + "_" + std::get<1>(info.param).name;
                         });

// The order of the two actions decides who wins. The first finds both requests and clears its own,
// so the second reads an empty state for the other edition, goes on to the probe, finds no product
// and keeps its request. The user sees one warning, not two.
TEST_F(ActionTest, BothEditionsValidatedInTurnLeaveTheSecondRequested) {
  host.Set("FEATURE[TavroWS].actionState", "install");
  host.Set("FEATURE[TavroKiosk].actionState", "install");
  Run("ValidateTavroWS");
  Run("ValidateTavroKiosk");
  EXPECT_EQ(host.Get("FEATURE[TavroWS].actionState"), "");
  EXPECT_EQ(host.Get("FEATURE[TavroKiosk].actionState"), "install");
  EXPECT_EQ(host.Calls(), (HostCalls{
                              Get("FEATURE[TavroWS].actionState"),
                              Log("FEATURE[TavroWS].actionState = 'install'"),
                              Get("FEATURE[TavroKiosk].actionState"),
                              Log("Tavro Kiosk is checked"),
                              Warning(TextId::kEditionsExclusive, TextId::kClientCaption),
                              Set("FEATURE[TavroWS].actionState", ""),
                              Get("FEATURE[TavroKiosk].actionState"),
                              Log("FEATURE[TavroKiosk].actionState = 'install'"),
                              Get("FEATURE[TavroWS].actionState"),
                              Probe(Product::kWorkstation),
                          }));
}

// The products in probed are those the action must look for, in that order; installed is what the
// computer holds beforehand.
struct AdminCase {
  const char* name;
  const char* request;  // null: absent
  std::vector<Product> installed;
  std::vector<Product> probed;
  bool refused;
};

// The workstation product is looked for first and ends the search when found, so Both expects a
// single probe. The administration tools themselves do not meet the prerequisite: OnlyEarlierCopy
// is refused after the same two probes as Neither.
const AdminCase kAdminCases[] = {
    {"NotRequested", "", {}, {}, false},
    {"RemoveRequested", "remove", {}, {}, false},
    {"Absent", nullptr, {}, {}, false},
    {"CapitalInstall", "Install", {}, {}, false},
    {"Workstation", "install", {Product::kWorkstation}, {Product::kWorkstation}, false},
    {"Server", "install", {Product::kServer}, {Product::kWorkstation, Product::kServer}, false},
    {"Both", "install", {Product::kWorkstation, Product::kServer}, {Product::kWorkstation}, false},
    {"Neither", "install", {}, {Product::kWorkstation, Product::kServer}, true},
    {"OnlyEarlierCopy", "install", {Product::kAdminTools}, {Product::kWorkstation, Product::kServer}, true},
    {"ToolsInstalledAgain",
     "install",
     {Product::kAdminTools, Product::kServer},
     {Product::kWorkstation, Product::kServer},
     false},
};

void PrintTo(const AdminCase& c, std::ostream* out) { *out << c.name; }

class AdminValidation : public ActionTest, public ::testing::WithParamInterface<AdminCase> {};

TEST_P(AdminValidation, FollowsTheRule) {
  const AdminCase& c = GetParam();
  SetFeature(host, "TavroAdminTool", {"true", "0", c.request});
  // A workstation edition only requested in this run does not count.
  host.Set("FEATURE[TavroWS].actionState", "install");
  for (Product product : c.installed) Install(product);

  EXPECT_EQ(Run("ValidateTavroAdminTool"), S_OK);

  HostCalls expected = {
      Get("FEATURE[TavroAdminTool].actionState"),
      Log(std::string("FEATURE[TavroAdminTool].actionState = '") + (c.request ? c.request : "") + "'")};
  // A probe is followed by a log sentence only if the row has that product installed. For Server
  // this gives the workstation probe, the server probe and then the server's sentence.
  for (Product product : c.probed) {
    expected.push_back(Probe(product));
    if (std::find(c.installed.begin(), c.installed.end(), product) != c.installed.end()) {
      expected.push_back(Log(FoundSentence(product)));
    }
  }
  if (c.refused) {
    expected.push_back(Warning(TextId::kProductNeeded, TextId::kAdminCaption));
    expected.push_back(Set("FEATURE[TavroAdminTool].actionState", ""));
  }
  // This also shows that the TavroWS request set above is not even read, for no Get of it is among
  // the expected calls.
  EXPECT_EQ(host.Calls(), expected);
}

INSTANTIATE_TEST_SUITE_P(ValidationRule, AdminValidation, ::testing::ValuesIn(kAdminCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Install states and what they tick: only exactly "0" means not installed.
struct TickCase {
  // An absent state is logged as an empty one, and both tick the box.
  const char* installState;  // null: absent
  bool ticks;
};

const TickCase kTicks[] = {
    {"0", false}, {"1", true}, {"", true}, {nullptr, true}, {"00", true}, {" 0", true}, {"0 ", true}, {"2", true},
};

// References keep the array types, from which SetUpTicks deduces the number of features; a pointer
// would lose it.
const auto& kClientFeatures = kClientFeatureIds;
const auto& kAdminFeatures = kAdminFeatureIds;

// Gives feature i the install state of tick case (i + shift); a box that is
// not ticked holds "keep" beforehand, which must survive.
template <std::size_t N>
HostCalls SetUpTicks(FakeHost& host, const char* const (&features)[N], std::size_t shift) {
  HostCalls expected;
  for (std::size_t i = 0; i < N; ++i) {
    // The index wraps round the eight rows: with shift 3, feature 0 gets row 3 (absent) and
    // feature 5 gets row 8 % 8 = 0, the "0" that does not tick.
    const TickCase& tick = kTicks[(i + shift) % (sizeof kTicks / sizeof kTicks[0])];
    const std::string state = std::string("FEATURE[") + features[i] + "].installState";
    SetFeature(host, features[i], {"keep", tick.installState, "keep"});
    expected.push_back(Get(state));
    expected.push_back(Log(state + " = '" + (tick.installState ? tick.installState : "") + "'"));
    // For a feature that is not installed no write at all is expected, rather than one that clears
    // the box.
    if (tick.ticks) expected.push_back(Set(sim::CheckboxOf(features[i]), "true"));
  }
  return expected;
}

// The parameter is the shift that SetUpTicks adds to the feature's index.
class TickInstalled : public ActionTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(TickInstalled, ClientPageTicksEveryInstalledFeatureInTableOrder) {
  // A value set beforehand tells a run that leaves XP alone from one that clears it.
  host.Set("XP", "left alone");
  HostCalls expected = SetUpTicks(host, kClientFeatures, GetParam());
  const bool xp = RunsOnWindowsXp();
  // The mark for Windows XP is written before the first feature is read, so it goes to the front
  // of the list.
  if (xp) expected.insert(expected.begin(), Set("XP", "1"));
  EXPECT_EQ(Run("ValidateClientFeatures"), S_OK);
  EXPECT_EQ(host.Calls(), expected);
  EXPECT_EQ(host.Get("XP"), std::string(xp ? "1" : "left alone"));
  for (const char* feature : kClientFeatures) {
    // Which of the two values is right for a feature follows from the calls compared above; here
    // it is enough that no box was cleared or given another text.
    EXPECT_TRUE(host.Get(sim::CheckboxOf(feature)) == "true" || host.Get(sim::CheckboxOf(feature)) == "keep");
    EXPECT_EQ(host.Get(std::string("FEATURE[") + feature + "].actionState"), "keep");
  }
}

TEST_P(TickInstalled, AdminPageTicksBothFeaturesAndNothingElse) {
  const HostCalls expected = SetUpTicks(host, kAdminFeatures, GetParam());
  EXPECT_EQ(Run("ValidateAdminFeatures"), S_OK);
  EXPECT_EQ(host.Calls(), expected);
  EXPECT_EQ(host.Get("XP"), std::nullopt);
}

// The range must cover the rows of kTicks: over the shifts 0 to 7 each feature meets each install
// state once. A new row needs a larger range.
INSTANTIATE_TEST_SUITE_P(ValidationRule, TickInstalled, ::testing::Range<std::size_t>(0, 8));

// The second run starts with boxes that are already "true", as when the user comes back to the
// page, and must not toggle them.
TEST_F(ActionTest, TickingTwiceGivesTheSameStoreAsOnce) {
  for (const char* feature : kClientFeatures) host.Set(std::string("FEATURE[") + feature + "].installState", "1");
  Run("ValidateClientFeatures");
  const auto once = host.Get("TAVROWS");
  Run("ValidateClientFeatures");
  EXPECT_EQ(host.Get("TAVROWS"), once);
  EXPECT_EQ(host.Get("TAVROWS"), "true");
}

}  // namespace

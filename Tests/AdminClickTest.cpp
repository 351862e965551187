// The administration tools click handler: the prerequisite of an installed
// workstation or server product, and no upgrade over an earlier copy.
#include <algorithm>
#include <optional>

#include "Support/ActionTest.h"

namespace {

// One click: the host's state before it and what the action must do. The test builds the whole
// expected call list from these fields, so a row that leaves out a probe or a write also asserts
// that it does not happen.
struct AdminClickCase {
  const char* name;
  const char* box;           // null: absent
  const char* installState;  // null: absent
  std::vector<Product> installed;
  std::vector<Product> probed;    // in order
  std::optional<TextId> message;  // none: no warning
  const char* actionWritten;      // null: not written
  bool clearsBox;
};

using P = Product;

// With the box "true", a refusal writes the action state only when the install state is not "0":
// then it becomes "", otherwise it stays as it was. An absent install state goes the same way as
// "1". Any box text but "true" counts as cleared here, "True" included, and leads to no probe.
const AdminClickCase kCases[] = {
    {"NoProductNotInstalled", "true", "0", {}, {P::kWorkstation, P::kServer}, TextId::kProductNeeded, nullptr, true},
    {"NoProductInstalled", "true", "1", {}, {P::kWorkstation, P::kServer}, TextId::kProductNeeded, "", true},
    {"WorkstationEarlierCopyNotInstalled",
     "true",
     "0",
     {P::kWorkstation, P::kAdminTools},
     {P::kWorkstation, P::kAdminTools},
     TextId::kAdminToolsInstalled,
     nullptr,
     false},
    {"WorkstationEarlierCopyInstalled",
     "true",
     "1",
     {P::kWorkstation, P::kAdminTools},
     {P::kWorkstation, P::kAdminTools},
     TextId::kAdminToolsInstalled,
     "",
     false},
    {"ServerEarlierCopyNotInstalled",
     "true",
     "0",
     {P::kServer, P::kAdminTools},
     {P::kWorkstation, P::kServer, P::kAdminTools},
     TextId::kAdminToolsInstalled,
     nullptr,
     false},
    {"ServerEarlierCopyInstalled",
     "true",
     "1",
     {P::kServer, P::kAdminTools},
     {P::kWorkstation, P::kServer, P::kAdminTools},
     TextId::kAdminToolsInstalled,
     "",
     false},
    {"WorkstationNotInstalled",
     "true",
     "0",
     {P::kWorkstation},
     {P::kWorkstation, P::kAdminTools},
     std::nullopt,
     "install",
     false},
    {"WorkstationInstalled",
     "true",
     "1",
     {P::kWorkstation},
     {P::kWorkstation, P::kAdminTools},
     std::nullopt,
     "",
     false},
    {"ServerNotInstalled",
     "true",
     "0",
     {P::kServer},
     {P::kWorkstation, P::kServer, P::kAdminTools},
     std::nullopt,
     "install",
     false},
    {"ServerInstalled",
     "true",
     "1",
     {P::kServer},
     {P::kWorkstation, P::kServer, P::kAdminTools},
     std::nullopt,
     "",
     false},
    {"ClearedInstalled", "", "1", {P::kWorkstation, P::kServer, P::kAdminTools}, {}, std::nullopt, "remove", false},
    {"ClearedNotInstalled", "", "0", {P::kWorkstation, P::kServer, P::kAdminTools}, {}, std::nullopt, "", false},
    // Both prerequisites present: only the workstation probe of the two runs.
    {"BothProducts",
     "true",
     "0",
     {P::kWorkstation, P::kServer},
     {P::kWorkstation, P::kAdminTools},
     std::nullopt,
     "install",
     false},
    {"EarlierCopyWithoutPrerequisite",
     "true",
     "0",
     {P::kAdminTools},
     {P::kWorkstation, P::kServer},
     TextId::kProductNeeded,
     nullptr,
     true},
    {"BoxCapitalTrue", "True", "1", {P::kWorkstation}, {}, std::nullopt, "remove", false},
    {"BoxAbsentInstallStateAbsent", nullptr, nullptr, {}, {}, std::nullopt, "remove", false},
    {"InstallStateAbsentRefused", "true", nullptr, {}, {P::kWorkstation, P::kServer}, TextId::kProductNeeded, "", true},
};

// GoogleTest finds this by its name and prints the case's name in a failure instead of the
// struct's bytes.
void PrintTo(const AdminClickCase& click, std::ostream* out) { *out << click.name; }

class AdminClick : public ActionTest, public ::testing::WithParamInterface<AdminClickCase> {};

TEST_P(AdminClick, FollowsTheRule) {
  const AdminClickCase& click = GetParam();
  // "previous" is a value that no row expects to be written, so the check at the end can tell an
  // untouched action state from one overwritten with "".
  SetFeature(host, "TavroAdminTool", {click.box, click.installState, "previous"});
  // The other administration feature is set to a ticked, requested state so that a handler that
  // touches its neighbour is caught below.
  SetFeature(host, "SkarnTool", {"true", "0", "install"});
  host.Set("FEATURE[TavroWS].actionState", "install");  // requested only: no prerequisite
  for (Product product : click.installed) Install(product);

  EXPECT_EQ(Run("Clicked_TavroAdminTool"), S_OK);

  // An absent box and an empty one are logged alike, as two apostrophes with nothing between them.
  const std::string shown = click.box ? click.box : "";
  HostCalls expected = {Get("TAVROADMINTOOL"), Log("TAVROADMINTOOL = '" + shown + "'"),
                        Get("FEATURE[TavroAdminTool].installState")};
  // A found sentence follows directly on the probe that found the key. In ServerInstalled the
  // workstation probe adds no line, then the server probe and its sentence come, then the probe
  // for the tools.
  for (Product product : click.probed) {
    expected.push_back(Probe(product));
    if (std::find(click.installed.begin(), click.installed.end(), product) != click.installed.end()) {
      expected.push_back(Log(FoundSentence(product)));
    }
  }
  // The order is part of the rule: the warning first, then the action state, and the box last.
  if (click.message) expected.push_back(Warning(*click.message, TextId::kAdminCaption));
  if (click.actionWritten) expected.push_back(Set("FEATURE[TavroAdminTool].actionState", click.actionWritten));
  if (click.clearsBox) expected.push_back(Set("TAVROADMINTOOL", ""));
  // Comparing the full list also rules out extra calls, which the state checks below could not
  // show.
  EXPECT_EQ(host.Calls(), expected);

  EXPECT_EQ(host.Get("FEATURE[TavroAdminTool].actionState"),
            std::string(click.actionWritten ? click.actionWritten : "previous"));
  EXPECT_EQ(host.Get("SKARNTOOL"), "true");
  EXPECT_EQ(host.Get("FEATURE[SkarnTool].actionState"), "install");
}

INSTANTIATE_TEST_SUITE_P(ClickRule, AdminClick, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The keys exist here but cannot be opened, and the handler must treat that as no prerequisite:
// the box is cleared although both products are there.
TEST_F(ActionTest, AdminPrerequisiteRefusedWhenItsKeysRefuseAccess) {
  host.Set("TAVROADMINTOOL", "true");
  host.Set("FEATURE[TavroAdminTool].installState", "0");
  Install(Product::kWorkstation, testplatform::KeyState::kAccessDenied);
  Install(Product::kServer, testplatform::KeyState::kAccessDenied);
  // A refusal is an ordinary outcome of the click, not an error, so the action still returns S_OK.
  EXPECT_EQ(Run("Clicked_TavroAdminTool"), S_OK);
  EXPECT_EQ(host.Get("TAVROADMINTOOL"), "");
  // The box's own line is the whole log: a key that refuses access must not produce a found
  // sentence.
  EXPECT_EQ(host.Log(), std::vector<std::string>{"TAVROADMINTOOL = 'true'"});
}

}  // namespace

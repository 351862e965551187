// The install and maintenance summaries.
#include <cstdlib>

#include "Support/ActionTest.h"
#include "Support/Features.h"
#if !defined(_WIN32)
#include "kvplatform/Control.h"
#endif

namespace {

using Row = SummaryRow;
// The order of these rows is the order in which the summaries read the features and list them; the
// expectations below are built by walking through it.
const auto& kRows = kSummaryRows;

std::string Action(const Row& row) { return std::string("FEATURE[") + row.id + "].actionState"; }
std::string InstallState(const Row& row) { return std::string("FEATURE[") + row.id + "].installState"; }

// The action states of the eight rows, in order; null leaves one absent.
using Requests = std::vector<const char*>;

// A case needs all eight requests, because the test indexes them from 0 to 7 without looking at
// the size.
struct InstallSummaryCase {
  const char* name;
  Requests requests;
  const char* summary;
};

// Only the exact word "install" counts: other case, blanks on either side and longer words are
// passed over. Each line ends with an empty line, the last one too, and an absent state is treated
// like an empty one.
const InstallSummaryCase kInstallSummaries[] = {
    {"Nothing", {"", "", "", "", "", "", "", ""}, ""},
    {"AllAbsent", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ""},
    {"WorkstationAndFelica",
     {"install", "", "", "", "", "", "", "install"},
     "Tavro Halvane Workstation\n\nFelica Driver\n\n"},
    {"Everything",
     {"install", "install", "install", "install", "install", "install", "install", "install"},
     "Tavro Halvane Workstation\n\nTavro Halvane Kiosk\n\nValidity FingerPro FDG-100, VFS201 Driver\n\n"
     "Validity VFS451, VFS471 Driver\n\nValidity VFS491 Driver\n\nContactless/Proximity Cards Driver\n\n"
     "Contactless/Proximity Cards Driver (XP only)\n\nFelica Driver\n\n"},
    {"NearMisses",
     {"Install", "install ", " install", "INSTALL", "remove", "installed", "", "install"},
     "Felica Driver\n\n"},
    {"CardReadersBothKinds",
     {nullptr, nullptr, nullptr, nullptr, nullptr, "install", "install", nullptr},
     "Contactless/Proximity Cards Driver\n\nContactless/Proximity Cards Driver (XP only)\n\n"},
};

void PrintTo(const InstallSummaryCase& c, std::ostream* out) { *out << c.name; }

class InstallSummary : public ActionTest, public ::testing::WithParamInterface<InstallSummaryCase> {};

TEST_P(InstallSummary, ListsTheRequestedInstallationsInOrder) {
  const InstallSummaryCase& c = GetParam();
  // The old text must be replaced, even where the new summary is empty.
  host.Set("KVInstallSummary", "an earlier text");
  // These two features are requested but have no row in the summary. Reading or listing them would
  // break the exact comparison of calls below.
  host.Set("FEATURE[TavroAdminTool].actionState", "install");
  host.Set("FEATURE[SkarnTool].actionState", "install");
  HostCalls expected;
  for (std::size_t i = 0; i < 8; ++i) {
    // The install state is "0" throughout and is not among the expected reads: this summary goes
    // by the action state alone.
    SetFeature(host, kRows[i].id, {"true", "0", c.requests[i]});
    expected.push_back(Get(Action(kRows[i])));
  }
  // A single write after the eight reads, made even when there is nothing to list.
  expected.push_back(Set("KVInstallSummary", c.summary));
  EXPECT_EQ(Run("InitSummary"), S_OK);
  EXPECT_EQ(host.Calls(), expected);
}

// The case names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Summaries, InstallSummary, ::testing::ValuesIn(kInstallSummaries),
                         [](const auto& info) { return std::string(info.param.name); });

// One row of the maintenance rule: what the feature's action and install
// states are, and which verb (if any) its line carries.
enum class Verb { kNone, kInstall, kRemove };

struct ChangeCase {
  const char* name;
  const char* action;        // null: absent
  const char* installState;  // null: absent
  Verb verb;
};

// The two verbs treat an unclear install state differently. An installation is listed only if the
// state is exactly "0", so an empty one gives no line. A removal is listed unless the state is
// "0", so an empty or absent one still gives a line. As above, the action has to match exactly,
// case included.
const ChangeCase kChanges[] = {
    {"InstallNew", "install", "0", Verb::kInstall},
    {"InstallInstalled", "install", "1", Verb::kNone},
    {"InstallStateEmpty", "install", "", Verb::kNone},
    {"RemoveInstalled", "remove", "1", Verb::kRemove},
    {"RemoveNotInstalled", "remove", "0", Verb::kNone},
    {"RemoveInstallStateAbsent", "remove", nullptr, Verb::kRemove},
    {"RemoveInstallStateEmpty", "remove", "", Verb::kRemove},
    {"NoChangeInstalled", "", "1", Verb::kNone},
    {"NoChangeNew", "", "0", Verb::kNone},
    {"AbsentAction", nullptr, "1", Verb::kNone},
    {"CapitalRemove", "Remove", "1", Verb::kNone},
    {"CapitalInstall", "Install", "0", Verb::kNone},
    {"Other", "reinstall", "1", Verb::kNone},
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

// The expected text for one row: Felica with kRemove gives "Felica Driver (", the verb in the
// language of the run, then ")" and an empty line. Without a verb it is empty, so the caller can
// append it for every row.
std::string Line(const Row& row, Verb verb) {
  if (verb == Verb::kNone) return std::string();
  return std::string(row.label) + " (" + TextOfRun(verb == Verb::kInstall ? TextId::kInstall : TextId::kRemove) +
         ")\n\n";
}

class MaintenanceSummary : public ActionTest, public ::testing::WithParamInterface<ChangeCase> {};

// Each row in turn gets the case; the row before it a removal and the row
// after it an installation, so the line also shows in its place.
TEST_P(MaintenanceSummary, ListsEachRealChangeWithItsVerb) {
  const ChangeCase& c = GetParam();
  for (std::size_t row = 0; row < 8; ++row) {
    SCOPED_TRACE(kRows[row].id);
    // A new host for each position, so that neither values nor recorded calls are left over from
    // the one before.
    FakeHost fresh;
    Observe(fresh);
    HostCalls expected;
    std::string summary;
    for (std::size_t i = 0; i < 8; ++i) {
      // Rows that are neither the case nor its neighbours have no action and give no line.
      ChangeCase values = {"", "", "0", Verb::kNone};
      if (i == row) values = c;
      // Written as i + 1 because row - 1 would wrap around at row 0. With row 3, for example, row
      // 2 is removed, row 4 is installed and the other five stay quiet; at either end one
      // neighbour is simply missing.
      if (i + 1 == row) values = {"", "remove", "1", Verb::kRemove};
      if (i == row + 1) values = {"", "install", "0", Verb::kInstall};
      SetFeature(fresh, kRows[i].id, {"true", values.installState, values.action});
      // Both states are expected for every row, the action first, even where the action alone
      // already rules out a line.
      expected.push_back(Get(Action(kRows[i])));
      expected.push_back(Get(InstallState(kRows[i])));
      summary += Line(kRows[i], values.verb);
    }
    expected.push_back(Set("KVInstallSummary", summary));
    EXPECT_EQ(module::Action("InitMaintSummary")(fresh.object()), S_OK);
    EXPECT_EQ(fresh.Calls(), expected);
    // Every reference taken on the host during the action has been given back.
    EXPECT_EQ(fresh.References(), 0);
    // The fresh host ends with this pass of the loop, so the fixture's own host takes its place
    // again before that.
    Observe(host);
  }
}

INSTANTIATE_TEST_SUITE_P(Summaries, MaintenanceSummary, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// The verbs of the maintenance summary in the user's language: the language
// runs repeat this suite.
class LocalizedMaintenanceSummary : public ActionTest {};

// The removal has to come before the installation because that is the order of the rows. The admin
// tool is a valid new installation, but it has no row and must not appear.
TEST_F(LocalizedMaintenanceSummary, OfKioskRemovedAndFelicaAdded) {
  SetFeature(host, "TavroKiosk", {"", "1", "remove"});
  SetFeature(host, "Felica", {"true", "0", "install"});
  host.Set("FEATURE[TavroAdminTool].actionState", "install");
  host.Set("FEATURE[TavroAdminTool].installState", "0");
  EXPECT_EQ(Run("InitMaintSummary"), S_OK);
  EXPECT_EQ(host.Get("KVInstallSummary"), "Tavro Halvane Kiosk (" + TextOfRun(TextId::kRemove) +
                                              ")\n\nFelica Driver (" + TextOfRun(TextId::kInstall) + ")\n\n");
}

TEST_F(ActionTest, MaintenanceSummaryWithNothingToChangeIsEmpty) {
  host.Set("KVInstallSummary", "an earlier text");
  EXPECT_EQ(Run("InitMaintSummary"), S_OK);
  // The summary is written although no line was produced; otherwise the earlier text would still
  // be shown.
  EXPECT_EQ(host.Get("KVInstallSummary"), "");
}

#if !defined(_WIN32)
// The verbs follow the locale variables; the feature names stay English.
TEST_F(ActionTest, MaintenanceSummaryVerbsFollowTheLocale) {
  struct LocaleCase {
    const char* locale;
    // Picks the table from which TextIn takes the expected verbs.
    unsigned short language;
  };
  const LocaleCase locales[] = {{"de_DE.UTF-8", 0x0007},
                                {"ja_JP.UTF-8", 0x0011},
                                {"zh_TW.UTF-8", 0x0404},
                                {"fr_CA.UTF-8", 0x000C},
                                {"en_US.UTF-8", 0x0409}};
  // Set once for all locales: the action reads these values but does not change them, and each run
  // overwrites the summary of the one before.
  SetFeature(host, "TavroKiosk", {"", "1", "remove"});
  SetFeature(host, "CardReadersXP", {"true", "0", "install"});
  for (const LocaleCase& locale : locales) {
    SCOPED_TRACE(locale.locale);
    // The variable has to be changed before LocaleChanged is called, so that the platform layer
    // finds the new value when it is told of the change.
    setenv("LC_ALL", locale.locale, 1);
    kvplatform::LocaleChanged();
    EXPECT_EQ(Run("InitMaintSummary"), S_OK);
    EXPECT_EQ(host.Get("KVInstallSummary"), "Tavro Halvane Kiosk (" + TextIn(locale.language, TextId::kRemove) +
                                                ")\n\nContactless/Proximity Cards Driver (XP only) (" +
                                                TextIn(locale.language, TextId::kInstall) + ")\n\n");
  }
  // The environment belongs to the whole process and outlives this test, so it is set to English
  // again, with the same notice, before other tests run.
  setenv("LC_ALL", "en_US.UTF-8", 1);
  kvplatform::LocaleChanged();
}
#endif

}  // namespace

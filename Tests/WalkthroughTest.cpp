// Whole runs through the pages, as the SetupHost drives them.
#include "Support/ActionTest.h"
#include "Support/Features.h"

namespace {

// A first installation on the Windows version of the run: the
// Windows-version runs repeat this suite.
class FirstInstallation : public ActionTest {};

TEST_F(FirstInstallation, FromPageSetUpToSummary) {
  for (const char* id : kClientFeatureIds) {
    host.Set(std::string("FEATURE[") + id + "].installState", "0");
  }
  const bool xp = RunsOnWindowsXp();
  // 1. The client page is set up.
  ASSERT_EQ(Run("InitClientFeatures"), S_OK);
  // 2. The user ticks the workstation edition and a driver.
  host.Set("TAVROWS", "true");
  ASSERT_EQ(Run("Clicked_TavroWS"), S_OK);
  host.Set("VALIDITYSECURE", "true");
  ASSERT_EQ(Run("Clicked_ValiditySecure"), S_OK);
  // 3. The user moves on.
  ASSERT_EQ(Run("ValidateTavroWS"), S_OK);
  ASSERT_EQ(Run("ValidateTavroKiosk"), S_OK);
  ASSERT_EQ(Run("ValidateClientFeatures"), S_OK);
  // 4. The summary page is prepared.
  ASSERT_EQ(Run("InitSummary"), S_OK);

  EXPECT_EQ(host.Get("KVInstallSummary"), "Tavro Halvane Workstation\n\nValidity VFS451, VFS471 Driver\n\n");
  EXPECT_EQ(host.Get("FEATURE[TavroWS].actionState"), "install");
  EXPECT_EQ(host.Get("FEATURE[ValiditySecure].actionState"), "install");
  EXPECT_EQ(host.Get("FEATURE[TavroKiosk].actionState"), "");
  EXPECT_EQ(host.Get("XP"), xp ? std::optional<std::string>("1") : std::nullopt);
  EXPECT_EQ(host.Log(), (std::vector<std::string>{
                            "TAVROWS = 'true'",
                            "VALIDITYSECURE = 'true'",
                            "FEATURE[TavroWS].actionState = 'install'",
                            "FEATURE[TavroKiosk].actionState = ''",
                            "FEATURE[TavroWS].installState = '0'",
                            "FEATURE[TavroKiosk].installState = '0'",
                            "FEATURE[CardReaders].installState = '0'",
                            "FEATURE[CardReadersXP].installState = '0'",
                            "FEATURE[ValidityNonSecure].installState = '0'",
                            "FEATURE[ValiditySecure].installState = '0'",
                            "FEATURE[ValiditySecure2].installState = '0'",
                            "FEATURE[Felica].installState = '0'",
                        }));
  for (const HostCall& call : host.Calls()) EXPECT_NE(call.operation, "ShowMessage");
}

TEST_F(ActionTest, KioskRefusedOnAWorkstationComputerThenMaintenance) {
  // The user has cleared the installed workstation edition's box; the kiosk
  // is refused all the same, for the workstation product is on the computer.
  Install(Product::kWorkstation);
  SetFeature(host, "TavroWS", {"", "1", nullptr});
  SetFeature(host, "TavroKiosk", {nullptr, "0", nullptr});
  SetFeature(host, "Felica", {nullptr, "1", nullptr});
  ASSERT_EQ(Run("InitClientFeatures"), S_OK);
  host.Set("TAVROKIOSK", "true");
  ASSERT_EQ(Run("Clicked_TavroKiosk"), S_OK);
  EXPECT_EQ(host.Get("TAVROKIOSK"), "");
  host.Set("FELICA", "");
  ASSERT_EQ(Run("Clicked_Felica"), S_OK);
  ASSERT_EQ(Run("ValidateTavroKiosk"), S_OK);
  ASSERT_EQ(Run("InitMaintSummary"), S_OK);
  EXPECT_EQ(host.Get("KVInstallSummary"), "Felica Driver (" + TextOfRun(TextId::kRemove) + ")\n\n");
  int messages = 0;
  for (const HostCall& call : host.Calls()) {
    if (call.operation == "ShowMessage") {
      ++messages;
      EXPECT_EQ(call, Warning(TextId::kWorkstationInstalled, TextId::kClientCaption));
    }
  }
  EXPECT_EQ(messages, 1);
}

}  // namespace

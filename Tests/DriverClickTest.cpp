// The six driver and tool click handlers: one rule, six features.
#include "Support/ActionTest.h"

namespace {

// An exported click action, the feature it acts on and the property that holds its checkbox. The
// property name is the feature id in capitals.
struct Handler {
  const char* action;
  const char* featureId;
  const char* checkbox;
};

constexpr Handler kHandlers[] = {
    {"Clicked_CardReaders", "CardReaders", "CARDREADERS"},
    {"Clicked_ValidityNonSecure", "ValidityNonSecure", "VALIDITYNONSECURE"},
    {"Clicked_ValiditySecure", "ValiditySecure", "VALIDITYSECURE"},
    {"Clicked_ValiditySecure2", "ValiditySecure2", "VALIDITYSECURE2"},
    {"Clicked_Felica", "Felica", "FELICA"},
    {"Clicked_SkarnTool", "SkarnTool", "SKARNTOOL"},
};

struct ClickCase {
  const char* name;
  const char* checkbox;      // null: absent
  const char* installState;  // null: absent
  // The action state expected afterwards. Ticked and not installed gives "install", unticked and
  // not known to be uninstalled gives "remove", and the rest give an empty string. An absent
  // install state is not "0", so it counts as installed.
  const char* written;
};

// Only "true" ticks and only "0" means not installed.
constexpr ClickCase kClickCases[] = {
    {"TickedNotInstalled", "true", "0", "install"},
    {"TickedInstalled", "true", "1", ""},
    {"TickedInstallStateEmpty", "true", "", ""},
    {"TickedInstallStateAbsent", "true", nullptr, ""},
    {"TickedInstallStateZeroZero", "true", "00", ""},
    {"TickedInstallStateBlankZero", "true", " 0", ""},
    {"FalseInstalled", "false", "1", "remove"},
    {"FalseNotInstalled", "false", "0", ""},
    {"EmptyInstalled", "", "1", "remove"},
    {"EmptyNotInstalled", "", "0", ""},
    {"AbsentInstalled", nullptr, "1", "remove"},
    {"AbsentNotInstalled", nullptr, "0", ""},
    {"AbsentInstallStateAbsent", nullptr, nullptr, "remove"},
    {"CapitalTrueNotInstalled", "True", "0", ""},
    {"UpperTrueInstalled", "TRUE", "1", "remove"},
    {"OneNotInstalled", "1", "0", ""},
    {"TrailingBlankInstalled", "true ", "1", "remove"},
    {"LeadingBlankNotInstalled", " true", "0", ""},
};

// GoogleTest finds these overloads through the argument's namespace and shows the name in a
// failure message instead of the raw bytes of the struct.
void PrintTo(const Handler& handler, std::ostream* out) { *out << handler.action; }
void PrintTo(const ClickCase& click, std::ostream* out) { *out << click.name; }

class DriverClick : public ActionTest, public ::testing::WithParamInterface<std::tuple<Handler, ClickCase>> {};

TEST_P(DriverClick, WritesTheRequestOfItsFeature) {
  const auto& [handler, click] = GetParam();
  const std::string id = handler.featureId;
  // The old request "previous" shows that the handler overwrites it even when the new value is
  // empty.
  SetFeature(host, id, {click.checkbox, click.installState, "previous"});
  EXPECT_EQ(Run(handler.action), S_OK);
  const std::string shown = click.checkbox ? click.checkbox : "";
  // Compares the whole list of calls, so an extra, missing or reordered call fails too. An absent
  // checkbox is logged like an empty one, as in FELICA = ''.
  EXPECT_EQ(host.Calls(), (HostCalls{
                              Get(handler.checkbox),
                              Log(std::string(handler.checkbox) + " = '" + shown + "'"),
                              Get("FEATURE[" + id + "].installState"),
                              Set("FEATURE[" + id + "].actionState", click.written),
                          }));
  // The checkbox keeps what the user gave it.
  EXPECT_EQ(host.Get(handler.checkbox), click.checkbox ? std::optional<std::string>(click.checkbox) : std::nullopt);
}

// Runs every handler with every case: 6 times 18 makes 108 tests.
INSTANTIATE_TEST_SUITE_P(ClickRule, DriverClick,
                         ::testing::Combine(::testing::ValuesIn(kHandlers), ::testing::ValuesIn(kClickCases)),
                         [](const auto& info) {
                           // Gives names such as Felica_TickedInstalled. They must be unique and
                           // free of blanks and punctuation, so the case names must be as well.
                           return std::string(std::get<0>(info.param).featureId) + "_" + std::get<1>(info.param).name;
                         });

TEST_F(ActionTest, UncheckThenCheckAnInstalledDriverLeavesNoRequest) {
  // Installed and unticked, so the first click asks for removal.
  SetFeature(host, "Felica", {"", "1", nullptr});
  Run("Clicked_Felica");
  EXPECT_EQ(host.Get("FEATURE[Felica].actionState"), "remove");
  // The feature still counts as installed, so ticking it again must clear the "remove" rather than
  // turn it into "install".
  host.Set("FELICA", "true");
  Run("Clicked_Felica");
  EXPECT_EQ(host.Get("FEATURE[Felica].actionState"), "");
}

TEST_F(ActionTest, DriverClickTouchesNoOtherFeature) {
  // Each feature is ticked and not installed, so a handler that reached a wrong one would replace
  // its "keep" with "install".
  for (const Handler& handler : kHandlers) SetFeature(host, handler.featureId, {"true", "0", "keep"});
  // ValiditySecure is a prefix of this id, so the two would be confused by a match on part of the
  // name.
  Run("Clicked_ValiditySecure2");
  for (const Handler& handler : kHandlers) {
    const std::string id = handler.featureId;
    EXPECT_EQ(host.Get("FEATURE[" + id + "].actionState"), std::string(id == "ValiditySecure2" ? "install" : "keep"));
  }
}

}  // namespace

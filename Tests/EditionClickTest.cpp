// The workstation and kiosk click handlers: one rule, two editions, with the
// exclusion of the other edition enforced at the click.
#include "Support/ActionTest.h"

namespace {

using testplatform::KeyState;

// One edition as the handler under test sees it. The two rows of kEditions mirror each other: what
// is own in one is other in the next, so each case runs once from either side.
struct Edition {
  const char* action;
  const char* own;  // feature id
  const char* ownBox;
  const char* otherBox;
  const char* other;  // feature id
  Product otherProduct;
  TextId otherInstalledMessage;
};

const Edition kEditions[] = {
    {"Clicked_TavroWS", "TavroWS", "TAVROWS", "TAVROKIOSK", "TavroKiosk", Product::kKiosk, TextId::kKioskInstalled},
    {"Clicked_TavroKiosk", "TavroKiosk", "TAVROKIOSK", "TAVROWS", "TavroWS", Product::kWorkstation,
     TextId::kWorkstationInstalled},
};

// Why a click is turned down, which decides the warning that is expected. kBothTicked wins when
// the other product is also present, as the row BothTickedAndOtherProductInstalled shows.
enum class Refusal { kNone, kBothTicked, kOtherInstalled };

// One row of the rule: the first fields set up the host and the registry, the later ones say which
// calls and writes must follow.
struct ClickCase {
  const char* name;
  const char* ownBox;    // null: absent
  const char* otherBox;  // null: absent
  KeyState otherProduct;
  const char* installState;  // null: absent
  // What the handler does:
  bool readsOtherBox;
  // Looking for the other product comes last: the rows set this only where the own box is exactly
  // "true" and the other box is not.
  bool probes;
  Refusal refusal;
  // Null and "" are different outcomes. With null no Set call is expected and the old request
  // "previous" stays; with "" a Set call with an empty value is expected, which withdraws the
  // request.
  const char* actionWritten;  // null: the action state is not written
  bool clearsBox;
};

// For a click that is not refused, the box and the install state give the request: ticked and "0"
// gives "install", ticked and "1" gives "", cleared and "1" gives "remove", cleared and "0" gives
// "". A refused click writes "" if the feature counts as installed and otherwise nothing. An
// absent install state counts as installed.
const ClickCase kCases[] = {
    // The rows of the rule.
    {"BothTickedNotInstalled", "true", "true", KeyState::kAbsent, "0", true, false, Refusal::kBothTicked, nullptr,
     true},
    {"BothTickedInstalled", "true", "true", KeyState::kAbsent, "1", true, false, Refusal::kBothTicked, "", true},
    {"OtherProductNotInstalled", "true", "", KeyState::kPresent, "0", true, true, Refusal::kOtherInstalled, nullptr,
     true},
    {"OtherProductInstalled", "true", "", KeyState::kPresent, "1", true, true, Refusal::kOtherInstalled, "", true},
    {"FreeNotInstalled", "true", "", KeyState::kAbsent, "0", true, true, Refusal::kNone, "install", false},
    {"FreeInstalled", "true", "", KeyState::kAbsent, "1", true, true, Refusal::kNone, "", false},
    {"ClearedInstalled", "", "true", KeyState::kPresent, "1", false, false, Refusal::kNone, "remove", false},
    {"ClearedNotInstalled", "", "true", KeyState::kPresent, "0", false, false, Refusal::kNone, "", false},
    // Only "true" ticks, an absent value is empty, a refused key is no product.
    {"BothTickedAndOtherProductInstalled", "true", "true", KeyState::kPresent, "0", true, false, Refusal::kBothTicked,
     nullptr, true},
    {"OtherBoxCapitalTrue", "true", "True", KeyState::kAbsent, "0", true, true, Refusal::kNone, "install", false},
    {"OtherBoxCapitalTrueProductInstalled", "true", "True", KeyState::kPresent, "0", true, true,
     Refusal::kOtherInstalled, nullptr, true},
    {"OtherBoxAbsent", "true", nullptr, KeyState::kAbsent, "0", true, true, Refusal::kNone, "install", false},
    {"OtherProductRefusesAccess", "true", "", KeyState::kAccessDenied, "0", true, true, Refusal::kNone, "install",
     false},
    {"OwnBoxFalse", "false", "", KeyState::kAbsent, "1", false, false, Refusal::kNone, "remove", false},
    {"OwnBoxTrailingBlank", "true ", "", KeyState::kAbsent, "0", false, false, Refusal::kNone, "", false},
    {"OwnBoxAbsentInstallStateAbsent", nullptr, "", KeyState::kAbsent, nullptr, false, false, Refusal::kNone, "remove",
     false},
    {"InstallStateAbsentRefused", "true", "true", KeyState::kAbsent, nullptr, true, false, Refusal::kBothTicked, "",
     true},
};

// GoogleTest finds these overloads by argument-dependent lookup and prints the name in a failure
// message instead of the raw bytes, so they must stay in the namespace of the two types.
void PrintTo(const Edition& edition, std::ostream* out) { *out << edition.action; }
void PrintTo(const ClickCase& click, std::ostream* out) { *out << click.name; }

class EditionClick : public ActionTest, public ::testing::WithParamInterface<std::tuple<Edition, ClickCase>> {};

TEST_P(EditionClick, FollowsTheRule) {
  const auto& [edition, click] = GetParam();
  const std::string own = edition.own;
  const std::string ownAction = "FEATURE[" + own + "].actionState";
  const std::string otherAction = std::string("FEATURE[") + edition.other + "].actionState";
  // "previous" is a value that no row expects to be written, so finding it afterwards proves that
  // the handler left the request alone.
  SetFeature(host, own, {click.ownBox, click.installState, "previous"});
  // The other edition starts with a pending "install", so that a handler which wrongly withdrew it
  // would be caught at the end.
  SetFeature(host, edition.other, {click.otherBox, "0", "install"});
  Install(edition.otherProduct, click.otherProduct);

  // A refused click still succeeds; the refusal shows only in the warning and the writes.
  EXPECT_EQ(Run(edition.action), S_OK);

  const std::string shown = click.ownBox ? click.ownBox : "";
  // The list is compared as a whole, so the order of the calls is part of the rule: own box, its
  // log line, install state, then the other box and the other product, then the warning, and the
  // writes last.
  HostCalls expected = {Get(edition.ownBox), Log(std::string(edition.ownBox) + " = '" + shown + "'"),
                        Get("FEATURE[" + own + "].installState")};
  if (click.readsOtherBox) expected.push_back(Get(edition.otherBox));
  if (click.probes) {
    expected.push_back(Probe(edition.otherProduct));
    // A key that refuses access is probed too but gives no log line, because it does not count as
    // an installed product.
    if (click.otherProduct == KeyState::kPresent) expected.push_back(Log(FoundSentence(edition.otherProduct)));
  }
  if (click.refusal == Refusal::kBothTicked)
    expected.push_back(Warning(TextId::kEditionsExclusive, TextId::kClientCaption));
  if (click.refusal == Refusal::kOtherInstalled)
    expected.push_back(Warning(edition.otherInstalledMessage, TextId::kClientCaption));
  if (click.actionWritten) expected.push_back(Set(ownAction, click.actionWritten));
  // Taking the tick back is a write of the empty string and comes after the request is written.
  if (click.clearsBox) expected.push_back(Set(edition.ownBox, ""));
  EXPECT_EQ(host.Calls(), expected);

  EXPECT_EQ(host.Get(ownAction), std::string(click.actionWritten ? click.actionWritten : "previous"));
  // The other edition keeps its box and its request.
  EXPECT_EQ(host.Get(edition.otherBox), click.otherBox ? std::optional<std::string>(click.otherBox) : std::nullopt);
  EXPECT_EQ(host.Get(otherAction), "install");
}

INSTANTIATE_TEST_SUITE_P(ClickRule, EditionClick,
                         ::testing::Combine(::testing::ValuesIn(kEditions), ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, hence the
                           // joining underscore, as in TavroWS_FreeInstalled.
                           return std::string(std::get<0>(info.param).own) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace

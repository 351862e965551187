/*
 * Holds the fixed table of the module's actions and answers lookups in it, by action name or by
 * the checkbox an action serves. A caller finds a row, resolves the exported function of that name
 * elsewhere, and passes both to CallAction, which picks the call signature from the row's shape.
 * The table is constant and has static lifetime, so row pointers stay valid for the whole run and
 * lookups need no locking.
 */
#include "setuphostsim/Actions.h"

#include "setuphostsim/FeatureNames.h"

namespace sim {
namespace {

constexpr ActionShape kHostOnly = ActionShape::kHostOnly;

// The fourth column names the feature whose checkbox the action handles; nullptr marks an action
// that no click triggers. Both searches return the first match, so a second row with the same name
// or feature would never be found. The shape must agree with the exported function's real
// parameters, because CallAction relies on it without checking.
constexpr ActionRow kActions[] = {
    {"ValidateTavroWS", kHostOnly, "validation", nullptr,
     "withdraws a workstation request beside a kiosk request or an installed kiosk"},
    {"ValidateTavroKiosk", kHostOnly, "validation", nullptr,
     "withdraws a kiosk request beside a workstation request or an installed workstation"},
    {"ValidateTavroAdminTool", kHostOnly, "validation", nullptr,
     "withdraws an administration tools request without an installed workstation or server"},
    {"ValidateClientFeatures", kHostOnly, "validation", nullptr,
     "flags Windows XP and ticks the client features already installed"},
    {"ValidateAdminFeatures", kHostOnly, "validation", nullptr, "ticks the administration features already installed"},
    {"Clicked_CardReaders", kHostOnly, "click", "CardReaders",
     "turns CARDREADERS into a request for the card-reader driver"},
    {"Clicked_ValidityNonSecure", kHostOnly, "click", "ValidityNonSecure",
     "turns VALIDITYNONSECURE into a request for the FDG-100/VFS201 driver"},
    {"Clicked_ValiditySecure", kHostOnly, "click", "ValiditySecure",
     "turns VALIDITYSECURE into a request for the VFS451/VFS471 driver"},
    {"Clicked_ValiditySecure2", kHostOnly, "click", "ValiditySecure2",
     "turns VALIDITYSECURE2 into a request for the VFS491 driver"},
    {"Clicked_Felica", kHostOnly, "click", "Felica", "turns FELICA into a request for the FeliCa driver"},
    {"Clicked_SkarnTool", kHostOnly, "click", "SkarnTool", "turns SKARNTOOL into a request for the Skarn tool"},
    {"Clicked_TavroWS", kHostOnly, "click", "TavroWS",
     "turns TAVROWS into a request, refused beside the kiosk edition"},
    {"Clicked_TavroKiosk", kHostOnly, "click", "TavroKiosk",
     "turns TAVROKIOSK into a request, refused beside the workstation edition"},
    {"Clicked_TavroAdminTool", kHostOnly, "click", "TavroAdminTool",
     "turns TAVROADMINTOOL into a request; needs an installed workstation or server"},
    {"InitClientFeatures", kHostOnly, "set-up", nullptr,
     "flags Windows XP and withdraws the kiosk and driver requests"},
    {"InitAdminFeatures", kHostOnly, "set-up", nullptr,
     "preselects or withdraws the administration tools from what is installed"},
    {"ShowDriversModal", kHostOnly, "dialog", nullptr, "opens the KVDrivers dialog"},
    {"ShowMaintDriversModal", kHostOnly, "dialog", nullptr, "opens the KVMaintDrivers dialog"},
    {"InitSummary", kHostOnly, "summary", nullptr, "composes KVInstallSummary for a first installation"},
    {"InitMaintSummary", kHostOnly, "summary", nullptr,
     "composes KVInstallSummary for a maintenance run, with localized verbs"},
    {"KVSuiteExt_Validate", kHostOnly, "sample", nullptr, "reads Param1 and Param2 through HostApiBasic and logs them"},
    {"KVSuiteExt_Evaluate", ActionShape::kHostAndVerdict, "sample", nullptr,
     "tests the last Param1 and Param2 and answers a verdict"},
    {"ShowMessageBox", kHostOnly, "sample", nullptr, "shows a plain message box"},
};

}  // namespace

// The count is computed from the array, so a new row is listed without any other change.
ActionList Actions() { return {kActions, sizeof kActions / sizeof kActions[0]}; }

// The comparison is exact, case included; an unknown name gives nullptr.
const ActionRow* FindAction(std::string_view name) {
  for (const ActionRow& row : kActions) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// An empty result means that the action serves no checkbox; FindClickHandler depends on this to
// skip such rows.
std::string CheckboxServed(const ActionRow& action) {
  return action.feature != nullptr ? CheckboxOf(action.feature) : std::string();
}

// Widens each served name byte by byte, which is correct only while the names are ASCII. Rows
// without a checkbox are passed over first; otherwise an empty argument would match
// ValidateTavroWS, the first row, instead of giving nullptr.
const ActionRow* FindClickHandler(std::u16string_view checkbox) {
  for (const ActionRow& row : kActions) {
    const std::string served = CheckboxServed(row);
    if (!served.empty() && checkbox == std::u16string(served.begin(), served.end())) return &row;
  }
  return nullptr;
}

// The entry is an untyped address, so the cast must restore the function's true type; calling
// through the wrong one is undefined behavior. The entry must not be null, and verdict is used
// only by the shape that takes one.
HRESULT CallAction(const ActionRow& action, void* entry, kvsuite::HostObject* host, VARIANT_BOOL* verdict) {
  if (action.shape == ActionShape::kHostAndVerdict) return reinterpret_cast<VerdictAction>(entry)(host, verdict);
  return reinterpret_cast<kvsuite::ExportedAction>(entry)(host);
}

}  // namespace sim

/*
 * Joins hand-written notes with the generated export list into one constant table, built and
 * checked at compile time, then answers lookups from it and calls actions through untyped entry
 * points. A lookup by export name compares the name as it stands, while a lookup by checkbox
 * derives each row's property name from its feature id. The rows live for the whole program, so
 * the pointers handed out stay valid and need no freeing.
 */
#include "setuphostsim/Actions.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "ExportList.h"
#include "setuphostsim/FeatureNames.h"

namespace sim {
namespace {

// What KVSuiteExt.def cannot say of each action, in the .def's order: its
// role, the feature whose checkbox it serves and a line for people. The names
// and shapes come from the .def (ExportList.h, generated).
struct ActionNote {
  // Serves only the order check below; the finished row takes its name from kExportedActions.
  const char* name;
  const char* role;
  // The id in its own spelling, such as TavroWS, not the upper-case property; null where no
  // checkbox is served.
  const char* feature;
  const char* summary;
};

constexpr ActionNote kNotes[] = {
    {"ValidateTavroWS", "validation", nullptr,
     "withdraws a workstation request beside a kiosk request or an installed kiosk"},
    {"ValidateTavroKiosk", "validation", nullptr,
     "withdraws a kiosk request beside a workstation request or an installed workstation"},
    {"ValidateTavroAdminTool", "validation", nullptr,
     "withdraws an administration tools request without an installed workstation or server"},
    {"ValidateClientFeatures", "validation", nullptr,
     "flags Windows XP and ticks the client features already installed"},
    {"ValidateAdminFeatures", "validation", nullptr, "ticks the administration features already installed"},
    {"Clicked_CardReaders", "click", "CardReaders", "turns CARDREADERS into a request for the card-reader driver"},
    {"Clicked_ValidityNonSecure", "click", "ValidityNonSecure",
     "turns VALIDITYNONSECURE into a request for the FDG-100/VFS201 driver"},
    {"Clicked_ValiditySecure", "click", "ValiditySecure",
     "turns VALIDITYSECURE into a request for the VFS451/VFS471 driver"},
    {"Clicked_ValiditySecure2", "click", "ValiditySecure2",
     "turns VALIDITYSECURE2 into a request for the VFS491 driver"},
    {"Clicked_Felica", "click", "Felica", "turns FELICA into a request for the FeliCa driver"},
    {"Clicked_SkarnTool", "click", "SkarnTool", "turns SKARNTOOL into a request for the Skarn tool"},
    {"Clicked_TavroWS", "click", "TavroWS", "turns TAVROWS into a request, refused beside the kiosk edition"},
    {"Clicked_TavroKiosk", "click", "TavroKiosk",
     "turns TAVROKIOSK into a request, refused beside the workstation edition"},
    {"Clicked_TavroAdminTool", "click", "TavroAdminTool",
     "turns TAVROADMINTOOL into a request; needs an installed workstation or server"},
    {"InitClientFeatures", "set-up", nullptr, "flags Windows XP and withdraws the kiosk and driver requests"},
    {"InitAdminFeatures", "set-up", nullptr, "preselects or withdraws the administration tools from what is installed"},
    {"ShowDriversModal", "dialog", nullptr, "opens the KVDrivers dialog"},
    {"ShowMaintDriversModal", "dialog", nullptr, "opens the KVMaintDrivers dialog"},
    {"InitSummary", "summary", nullptr, "composes KVInstallSummary for a first installation"},
    {"InitMaintSummary", "summary", nullptr, "composes KVInstallSummary for a maintenance run, with localized verbs"},
    {"KVSuiteExt_Validate", "sample", nullptr, "reads Param1 and Param2 through HostApiBasic and logs them"},
    {"KVSuiteExt_Evaluate", "sample", nullptr, "tests the last Param1 and Param2 and answers a verdict"},
    {"ShowMessageBox", "sample", nullptr, "shows a plain message box"},
};

// Usable in a constant expression, unlike strcmp. The final comparison rejects a mere prefix:
// ValiditySecure against ValiditySecure2 stops at '\0' against '2' and gives false.
constexpr bool SameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

constexpr bool NotesFollowTheExports() {
  // Comes first so that the loop's index stays inside both arrays.
  if (std::size(kNotes) != std::size(kExportedActions)) return false;
  for (std::size_t i = 0; i < std::size(kNotes); ++i) {
    if (!SameName(kNotes[i].name, kExportedActions[i].name)) return false;
  }
  return true;
}
static_assert(NotesFollowTheExports(), "kNotes must name every action of KVSuiteExt.def, in its order");

// Pairs the two lists purely by position, so it relies on the assertion above: a note out of order
// would lend its role and feature to another action.
template <std::size_t... I>
constexpr std::array<ActionRow, sizeof...(I)> RowsOf(std::index_sequence<I...>) {
  return {{ActionRow{kExportedActions[I].name, kExportedActions[I].shape, kNotes[I].role, kNotes[I].feature,
                     kNotes[I].summary}...}};
}
constexpr auto kActions = RowsOf(std::make_index_sequence<std::size(kNotes)>());

}  // namespace

ActionList Actions() { return {kActions.data(), kActions.size()}; }

const ActionRow* FindAction(std::string_view name) {
  for (const ActionRow& row : kActions) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

std::string CheckboxServed(const ActionRow& action) {
  // The null test has to come first, because a string_view cannot be built from a null pointer.
  return action.feature != nullptr ? CheckboxOf(action.feature) : std::string();
}

const ActionRow* FindClickHandler(std::u16string_view checkbox) {
  for (const ActionRow& row : kActions) {
    const std::string served = CheckboxServed(row);
    // An empty name means no checkbox; without that test an empty argument would match the first
    // validation row. Widening char by char suffices because the feature ids are ASCII. u"TAVROWS"
    // finds Clicked_TavroWS, but u"TavroWS" finds nothing.
    if (!served.empty() && checkbox == std::u16string(served.begin(), served.end())) return &row;
  }
  return nullptr;
}

// The entry must belong to this very action: the shape alone picks the signature it is cast to,
// and calling a function through the wrong type is undefined.
HRESULT CallAction(const ActionRow& action, void* entry, kvsuite::HostObject* host, VARIANT_BOOL* verdict) {
  if (action.shape == ActionShape::kHostAndVerdict) return reinterpret_cast<VerdictAction>(entry)(host, verdict);
  return reinterpret_cast<kvsuite::ExportedAction>(entry)(host);
}

}  // namespace sim

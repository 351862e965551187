#include "Support/Module.h"

#include <cstdlib>

#include "Support/TestPlatform.h"
#include "setuphostsim/Module.h"

namespace module {
namespace {

// Never unloaded at exit: the module's unload would free its strings through
// counters that are gone by then.
sim::Module& Held() {
  static sim::Module* held = new sim::Module;
  return *held;
}

}  // namespace

bool Load() {
  if (Held().loaded()) return true;
  std::string error;
  // KV_MODULE_FILE names another build of the module beside the tests, such as
  // the one with the pseudo-locale.
  const char* file = std::getenv("KV_MODULE_FILE");
  if (!Held().Load(file ? sim::Module::NextToProgram(file) : sim::Module::NextToProgram(), &error)) return false;
#if defined(_WIN32)
  testplatform::AttachToModule(static_cast<HMODULE>(Held().handle()));
#endif
  return true;
}

// Pointers obtained earlier from Action, Evaluate or Entry must not be called after this; fetch
// them again.
void Unload() { Held().Unload(); }

kvsuite::ExportedAction Action(const std::string& name) {
  Load();
  return reinterpret_cast<kvsuite::ExportedAction>(Held().Find(name.c_str()));
}

EvaluateAction Evaluate() {
  Load();
  return reinterpret_cast<EvaluateAction>(Held().Find("KVSuiteExt_Evaluate"));
}

void* Entry(const std::string& name) {
  Load();
  return Held().Find(name.c_str());
}

HMODULE Handle() {
  Load();
#if defined(_WIN32)
  return static_cast<HMODULE>(Held().handle());
#else
  return nullptr;
#endif
}

bool ExportNames(std::vector<std::string>* names, std::string* error) {
  Load();
  return Held().ExportNames(names, error);
}

// The flag marks the one entry, KVSuiteExt_Evaluate, that has a different signature and is called
// through Evaluate().
const std::vector<ListedAction>& ListedActions() {
  static const std::vector<ListedAction> actions = {
      {"ValidateTavroWS", false},
      {"ValidateTavroKiosk", false},
      {"ValidateTavroAdminTool", false},
      {"ValidateClientFeatures", false},
      {"ValidateAdminFeatures", false},
      {"Clicked_CardReaders", false},
      {"Clicked_ValidityNonSecure", false},
      {"Clicked_ValiditySecure", false},
      {"Clicked_ValiditySecure2", false},
      {"Clicked_Felica", false},
      {"Clicked_SkarnTool", false},
      {"Clicked_TavroWS", false},
      {"Clicked_TavroKiosk", false},
      {"Clicked_TavroAdminTool", false},
      {"InitClientFeatures", false},
      {"InitAdminFeatures", false},
      {"ShowDriversModal", false},
      {"ShowMaintDriversModal", false},
      {"InitSummary", false},
      {"InitMaintSummary", false},
      {"KVSuiteExt_Validate", false},
      {"KVSuiteExt_Evaluate", true},
      {"ShowMessageBox", false},
  };
  return actions;
}

const std::vector<std::string>& SingleArgumentActions() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> single;
    for (const ListedAction& action : ListedActions()) {
      // Leaves 22 of the 23 names, those that can be called as ExportedAction with the host object
      // alone.
      if (!action.takesVerdict) single.push_back(action.name);
    }
    return single;
  }();
  return names;
}

}  // namespace module

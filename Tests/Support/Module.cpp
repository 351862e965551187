#include "Support/Module.h"

#include "Support/TestPlatform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace module {
namespace {

#if defined(_WIN32)
HMODULE g_module = nullptr;

void* Symbol(const char* name) {
  return g_module ? reinterpret_cast<void*>(GetProcAddress(g_module, name)) : nullptr;
}
#else
void* g_module = nullptr;

std::string ModulePath() {
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1) + "KVSuiteExt.so";
}

void* Symbol(const char* name) { return g_module ? dlsym(g_module, name) : nullptr; }
#endif

}  // namespace

bool Load() {
  if (g_module != nullptr) return true;
#if defined(_WIN32)
  g_module = LoadLibraryW(L"KVSuiteExt.dll");
  if (g_module != nullptr) testplatform::AttachToModule(g_module);
#else
  g_module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
  return g_module != nullptr;
}

void Unload() {
  if (g_module == nullptr) return;
#if defined(_WIN32)
  FreeLibrary(g_module);
#else
  dlclose(g_module);
#endif
  g_module = nullptr;
}

ExportedAction Action(const std::string& name) {
  Load();
  return reinterpret_cast<ExportedAction>(Symbol(name.c_str()));
}

EvaluateAction Evaluate() {
  Load();
  return reinterpret_cast<EvaluateAction>(Symbol("KVSuiteExt_Evaluate"));
}

HMODULE Handle() {
  Load();
#if defined(_WIN32)
  return g_module;
#else
  return nullptr;
#endif
}

const std::vector<std::string>& SingleArgumentActions() {
  static const std::vector<std::string> names = {
      "ValidateTavroWS",        "ValidateTavroKiosk",        "ValidateTavroAdminTool",
      "ValidateClientFeatures", "ValidateAdminFeatures",     "Clicked_CardReaders",
      "Clicked_ValidityNonSecure", "Clicked_ValiditySecure", "Clicked_ValiditySecure2",
      "Clicked_Felica",         "Clicked_SkarnTool",         "Clicked_TavroWS",
      "Clicked_TavroKiosk",     "Clicked_TavroAdminTool",    "InitClientFeatures",
      "InitAdminFeatures",      "ShowDriversModal",          "ShowMaintDriversModal",
      "InitSummary",            "InitMaintSummary",          "KVSuiteExt_Validate",
      "ShowMessageBox",
  };
  return names;
}

}  // namespace module

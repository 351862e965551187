// Loads the DLL, lets KVSuiteExt_Validate keep its two values, and then
// either ends the process with the DLL loaded or unloads it first
// (`ExitProbe unload`). The process detach prints what the DLL was told and
// how many strings it freed in it:
//   process detach: reserved=non-null, strings freed: 0
// Everything it uses is plain data, since the detach at exit comes after the
// program's own destructors.
#include <windows.h>

#include <cstring>

#include "ImportPatch.h"
#include "Loader/EntryWatch.h"
#include "setuphostsim/Host.h"
#include "setuphostsim/Module.h"

namespace {

using FreeString = void(WINAPI*)(BSTR);
FreeString g_free = nullptr;
volatile LONG g_freed = 0;

void WINAPI CountingFree(BSTR text) {
  if (text != nullptr) InterlockedIncrement(&g_freed);
  g_free(text);
}

void Report() {
  char line[96] = "process detach: reserved=";
  std::strcat(line, loader::Counts().detachReservedSet ? "non-null" : "null");
  std::strcat(line, ", strings freed: ");
  char count[16];
  char* end = count + sizeof count;
  *--end = '\0';
  LONG freed = g_freed;
  do {
    *--end = static_cast<char>('0' + freed % 10);
    freed /= 10;
  } while (freed != 0);
  std::strcat(line, end);
  std::strcat(line, "\n");
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
}

// Answers both sample parameters; nothing else is asked by Validate.
class ValueHost : public sim::Host {
  HRESULT QueryInterface(sim::Interface, const IID* iid, void** result) override {
    *result = *iid == kvsuite::kHostApiBasicId ? static_cast<void*>(basic()) : nullptr;
    return *result != nullptr ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef(sim::Interface) override { return 2; }
  ULONG Release(sim::Interface) override { return 1; }
  HRESULT WriteLog(sim::Interface, BSTR) override { return S_OK; }
  HRESULT GetProperty(BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT SetProperty(BSTR, BSTR) override { return E_NOTIMPL; }
  HRESULT ShowDialog(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT ShowMessage(BSTR, BSTR, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT GetValue(BSTR, BSTR* value) override {
    *value = SysAllocString(L"blah");
    return S_OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool unload = argc > 1 && std::strcmp(argv[1], "unload") == 0;
  HMODULE dll = LoadLibraryA(sim::Module::NextToProgram().c_str());
  if (dll == nullptr) return 2;
  g_free = reinterpret_cast<FreeString>(
      PatchImport(dll, "oleaut32.dll", "SysFreeString", reinterpret_cast<void*>(&CountingFree)));
  if (g_free == nullptr || !loader::WatchEntry(dll)) return 3;
  loader::SetAfterDetach(Report);
  using Validate = HRESULT(WINAPI*)(kvsuite::HostObject*);
  const auto validate = reinterpret_cast<Validate>(reinterpret_cast<void*>(GetProcAddress(dll, "KVSuiteExt_Validate")));
  static ValueHost* host = new ValueHost;  // the detach at exit may still see it
  if (validate == nullptr || validate(host->object()) != S_OK) return 4;
  g_freed = 0;
  if (unload) FreeLibrary(dll);
  return 0;
}

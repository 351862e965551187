// The module under test, loaded as the SetupHost loads it: the real DLL with
// LoadLibrary and GetProcAddress by plain name, natively the shared object
// with dlopen and dlsym.
#pragma once

#include <string>
#include <vector>

#include "Frame/HostApi.h"

using EvaluateAction = HRESULT(KV_STDCALL*)(kvsuite::HostObject* host, VARIANT_BOOL* verdict);

namespace module {

// Loads the module if it is not loaded; false if it cannot be.
bool Load();
// Unloads it: the module frees what it keeps between calls.
void Unload();
kvsuite::ExportedAction Action(const std::string& name);
EvaluateAction Evaluate();
// The entry point of an export, whatever its shape; null if there is none.
void* Entry(const std::string& name);
// The module's instance handle, for reading its resources.
HMODULE Handle();
// What the loaded module exports, read from its export table.
bool ExportNames(std::vector<std::string>* names, std::string* error);

// The tests' own list of the module's actions, kept apart from the
// simulator's list; ExportsTest.cpp checks both against the export table.
struct ListedAction {
  const char* name;
  bool takesVerdict;  // called with the address of a verdict as well
};
const std::vector<ListedAction>& ListedActions();
// The 22 actions that take the host object alone, by export name.
const std::vector<std::string>& SingleArgumentActions();

}  // namespace module

// What the module keeps for the whole time it is loaded: its own instance
// handle, recorded once at load for string loads, and the one lock that
// guards the little state that actions share.
#pragma once

#include "Frame/Platform.h"

namespace kvsuite {

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

// Holds the module-wide lock for its lifetime. The lock is a critical
// section made on first use, so that loading the module does no work of its
// own. Making it can fail only when the system is out of memory; then
// status() is E_OUTOFMEMORY and nothing is held. Never hold it across a host
// call: the host may call back into the module from any of its operations.
class ModuleLock {
 public:
  ModuleLock();
  ~ModuleLock();
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;

  HRESULT status() const { return held_ ? S_OK : E_OUTOFMEMORY; }

 private:
  bool held_;
};

// Deletes the lock if it was made; called when the module is unloaded, with
// no action running.
void DeleteModuleLock();

}  // namespace kvsuite

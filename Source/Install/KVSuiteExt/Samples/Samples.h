#pragma once

namespace kvsuite {

// Frees the two parameter values that KVSuiteExt_Validate keeps; called when
// the module is unloaded by FreeLibrary, never at process termination.
void ReleaseSampleParameters();

}  // namespace kvsuite

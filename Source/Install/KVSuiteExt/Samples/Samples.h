#pragma once

// Frees the two parameter values that KVSuiteExt_Validate keeps; called when
// the module is unloaded.
void ReleaseSampleParameters();

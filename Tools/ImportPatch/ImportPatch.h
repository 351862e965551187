// Redirects one function that a loaded Windows module imports, by rewriting
// the module's own import address table. Nothing else in the process is
// touched, so a real binary can be run against a simulated computer or with
// failing allocations without being rebuilt.
#pragma once

#if defined(_WIN32)
#include <windows.h>

// Replaces `module`'s import of `function` from `dll` (matched without regard
// to case) with `replacement`. Returns the address it replaced, or null when
// the module does not import that function.
void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement);

// Every function name that `module` imports from `dll`, or from every DLL
// when `dll` is null, as "DLL!Function".
#include <string>
#include <vector>
std::vector<std::string> ListImports(HMODULE module, const char* dll);
#endif

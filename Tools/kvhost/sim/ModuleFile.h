// What a module file is, told from its first bytes, so that a module that
// does not load is explained in words: a Windows DLL for another processor,
// a Linux shared object handed to kvhost.exe, a file that is no program.
#pragma once

#include <string>

namespace kvhost {

enum class ModuleKind {
  kMissing,       // no such file, or it cannot be read
  kNotProgram,    // neither a Windows program nor a shared object
  kWindows32,     // a 32-bit x86 Windows program or DLL
  kWindows64,     // a 64-bit x86 Windows program or DLL
  kWindowsOther,  // a Windows program for another processor
  kElf32,         // a 32-bit ELF shared object or program
  kElf64,         // a 64-bit ELF shared object or program
};

// From the file's first bytes (a few hundred are enough).
ModuleKind KindOf(const std::string& head);

// What is wrong inside a module file of the kind this build loads, in words
// for "cannot load the module PATH: ...", or the empty string when nothing
// is: the loaders trust the headers, and a file cut short or damaged would
// crash the process inside the loader (a shared object whose segments reach
// past its end) or in kvhost's reading of its exports (a DLL whose export
// directory or names lie outside the image). Checked before it is loaded.
std::string DamageOf(const std::string& bytes);
// DamageOf the file at `path`; the empty string for a file that cannot be read,
// which the loader then explains.
std::string ModuleDamage(const std::string& path);

// Why the module at `path` did not load, for the message "cannot load the
// module PATH: ...": what the file is, if that explains it, else the
// loader's own reason.
std::string WhyNotLoaded(const std::string& path, const std::string& loaderReason);

}  // namespace kvhost

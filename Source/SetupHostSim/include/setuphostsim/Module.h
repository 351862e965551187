// The module, loaded as the SetupHost loads it: KVSuiteExt.dll with
// LoadLibrary and GetProcAddress, natively KVSuiteExt.so with dlopen and
// dlsym; actions are found by their plain export names. Unloaded when the
// holder goes.
#pragma once

#include <string>
#include <vector>

namespace sim {

class Module {
 public:
  Module() = default;
  ~Module() { Unload(); }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads the module at `path` (UTF-8), unloading any other first; false
  // with the loader's reason.
  bool Load(const std::string& path, std::string* error);
  // The running program itself, for a program that has the module's code
  // linked in and exports its actions as the module does.
  bool LoadProgram(std::string* error);
  void Unload();
  bool loaded() const { return handle_ != nullptr; }

  // The export of that name, or null.
  void* Find(const char* name) const;
  // The platform's handle: an HMODULE on Windows, dlopen's handle natively.
  void* handle() const { return handle_; }

  // What the module exports: on Windows every name of its export directory
  // and "#<ordinal>" for a function exported by ordinal alone; natively the
  // functions with C names (no leading underscore) among the global symbols
  // of its dynamic symbol table. False with a reason if it cannot be read.
  bool ExportNames(std::vector<std::string>* names, std::string* error) const;

  // A file in the directory of the running program, and the module there.
  static std::string NextToProgram(const std::string& file);
  static std::string NextToProgram();

 private:
  void* handle_ = nullptr;
  bool program_ = false;  // the running program: never unloaded
  std::string path_;
};

}  // namespace sim

// The module, loaded as the SetupHost loads it: KVSuiteExt.dll with
// LoadLibrary and GetProcAddress by plain name, natively KVSuiteExt.so with
// dlopen and dlsym. Unloaded when the holder goes.
#pragma once

#include <string>

class Module {
 public:
  Module() = default;
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads the module at `path` (UTF-8); false with the loader's reason.
  bool Load(const std::string& path, std::string* error);
  // The export of that name, or null.
  void* Find(const char* name) const;
  // The platform's handle: an HMODULE on Windows, dlopen's handle natively.
  void* handle() const { return handle_; }

  // The module that sits next to kvhost.
  static std::string NextToKvhost();

 private:
  void* handle_ = nullptr;
};

/*
 * Loads the extension module with the platform's own loader and looks up its exports by name,
 * through the Windows calls or through dlopen and dlsym behind one class. Load must succeed before
 * Find is of use. The handle it stores is released by the destructor, so pointers from Find must
 * not be used once the holder is gone.
 */
#include "Module.h"

#include "Text.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdio>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

#if defined(_WIN32)

Module::~Module() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool Module::Load(const std::string& path, std::string* error) {
  const std::u16string wide = Utf16(path);
  handle_ = LoadLibraryW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  if (handle_ != nullptr) return true;
  const DWORD code = GetLastError();
  char reason[64];
  std::snprintf(reason, sizeof reason, "Windows error %lu", static_cast<unsigned long>(code));
  *error = code == ERROR_MOD_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? "no such module" : reason;
  return false;
}

void* Module::Find(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string Module::NextToKvhost() {
  wchar_t self[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::u16string path(reinterpret_cast<const char16_t*>(self), n);
  path = path.substr(0, path.find_last_of(u"\\/") + 1) + u"KVSuiteExt.dll";
  return Utf8(path);
}

#else

Module::~Module() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool Module::Load(const std::string& path, std::string* error) {
  // RTLD_NOW resolves the module's undefined functions here, so a missing one fails the load with
  // a reason instead of a later call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ != nullptr) return true;
  const char* reason = dlerror();
  *error = reason != nullptr ? reason : "cannot be loaded";
  return false;
}

void* Module::Find(const char* name) const { return dlsym(handle_, name); }

std::string Module::NextToKvhost() {
  char self[PATH_MAX] = {};
  // readlink adds no terminator, so its count sets the length. On failure the path is empty, rfind
  // gives npos, npos + 1 is 0, and the bare file name is left.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string path(self, n > 0 ? static_cast<std::size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1) + "KVSuiteExt.so";
}

#endif

/*
 * Loads the module under test, or opens the running program in its place, then finds functions by
 * name and lists what is exported. There are two implementations with the same contract, one for
 * Windows and one for ELF systems. Both loading calls drop the previous module first, so an object
 * holds at most one, and a failed load leaves it empty. Addresses from Find are valid only until
 * the next load or Unload. On Windows the export list is read from the loaded image, elsewhere
 * from the file at the remembered path.
 */
#include "setuphostsim/Module.h"

#include "setuphostsim/Text.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdio>
#else
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#endif

namespace sim {

#if defined(_WIN32)

namespace {

constexpr const char* kModuleFile = "KVSuiteExt.dll";

// The export directory of a loaded image, read in place.
class ImageExports {
 public:
  // The base must be that of an image mapped by the loader: the offsets used below are relative
  // virtual addresses, which do not match positions in the file on disk.
  explicit ImageExports(const void* base) : base_(static_cast<const BYTE*>(base)) {}

  // Lists the named exports first, then those that have only an ordinal, written as "#" and the
  // number.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    const auto* headers = At<IMAGE_NT_HEADERS>(static_cast<DWORD>(At<IMAGE_DOS_HEADER>(0)->e_lfanew));
    const DWORD start = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress;
    // A zero address means that the image has no export directory, which gives an empty list.
    if (start == 0) return names;
    const auto* directory = At<IMAGE_EXPORT_DIRECTORY>(start);
    const auto* functions = At<DWORD>(directory->AddressOfFunctions);
    const auto* nameTable = At<DWORD>(directory->AddressOfNames);
    const auto* nameOrdinals = At<WORD>(directory->AddressOfNameOrdinals);
    // The name ordinals are indexes into the function table, without the directory's Base. Base is
    // added only for display: with Base 1, an unnamed function at index 4 becomes "#5".
    std::vector<bool> named(directory->NumberOfFunctions);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
      names.emplace_back(At<char>(nameTable[i]));
      if (nameOrdinals[i] < named.size()) named[nameOrdinals[i]] = true;
    }
    for (DWORD i = 0; i < directory->NumberOfFunctions; ++i) {
      // A zero address marks a gap in the ordinal range, not an export.
      if (!named[i] && functions[i] != 0) names.push_back("#" + std::to_string(directory->Base + i));
    }
    return names;
  }

 private:
  template <typename T>
  const T* At(DWORD rva) const {
    return reinterpret_cast<const T*>(base_ + rva);
  }
  const BYTE* base_;
};

}  // namespace

bool Module::Load(const std::string& path, std::string* error) {
  Unload();
  const Converted<std::u16string> wide = ToUtf16(path);
  if (!wide.ok()) {
    *error = "the path is not well-formed UTF-8";
    return false;
  }
  handle_ = LoadLibraryW(reinterpret_cast<const wchar_t*>(wide.text.c_str()));
  if (handle_ != nullptr) {
    path_ = path;
    return true;
  }
  // Read at once, before another system call can overwrite it.
  const DWORD code = GetLastError();
  char reason[64];
  std::snprintf(reason, sizeof reason, "Windows error %lu", static_cast<unsigned long>(code));
  *error = code == ERROR_MOD_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? "no such module" : reason;
  return false;
}

// GetModuleHandleW does not add a reference to the program, so program_ is set to keep Unload from
// releasing one. No path is recorded, as ExportNames reads the image in memory here.
bool Module::LoadProgram(std::string*) {
  Unload();
  handle_ = GetModuleHandleW(nullptr);
  program_ = true;
  return true;
}

void Module::Unload() {
  if (handle_ != nullptr && !program_) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
  program_ = false;
  path_.clear();
}

void* Module::Find(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool Module::ExportNames(std::vector<std::string>* names, std::string* error) const {
  if (handle_ == nullptr) {
    *error = "no module is loaded";
    return false;
  }
  *names = ImageExports(handle_).Names();
  return true;
}

std::string Module::NextToProgram(const std::string& file) {
  wchar_t self[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::u16string path(reinterpret_cast<const char16_t*>(self), n);
  // With no separator, find_last_of gives npos and adding 1 wraps to 0, so the directory is empty
  // and the file name stands alone.
  path = path.substr(0, path.find_last_of(u"\\/") + 1);
  return ToUtf8(path).text + file;
}

#else

namespace {

constexpr const char* kModuleFile = "KVSuiteExt.so";

std::string ProgramPath() {
  char self[PATH_MAX] = {};
  // readlink does not write a terminator, so the length comes from its result; a failure (-1)
  // gives an empty path.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return std::string(self, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The dynamic symbol table of a shared object or program, read from its file.
bool DynamicFunctions(const std::string& path, std::vector<std::string>* names, std::string* error) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  // A file that cannot be opened becomes an empty image, which then fails the ELF check below and
  // is reported by that message.
  std::string image(file ? static_cast<std::size_t>(file.tellg()) : 0, '\0');
  file.seekg(0);
  file.read(image.data(), static_cast<std::streamsize>(image.size()));
  // Subtracts instead of adding offset and size, since a huge value from the file could wrap the
  // sum. For a 100-byte image, offset 90 with size 20 fails because 20 > 10.
  const auto fits = [&](std::size_t offset, std::size_t size) {
    return offset <= image.size() && size <= image.size() - offset;
  };
  ElfW(Ehdr) header;
  if (!fits(0, sizeof header) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
    *error = path + " is not an ELF file";
    return false;
  }
  // Copied out instead of cast in place, because structures in the byte buffer need not be
  // aligned; sections and symbols are read the same way.
  std::memcpy(&header, image.data(), sizeof header);
  // The ElfW types have this build's word size, so the other fields would be misread in a file of
  // the other class.
  if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)) {
    *error = path + " is not built for this machine's word size";
    return false;
  }
  const auto section = [&](std::size_t index, ElfW(Shdr) * out) {
    const std::size_t offset = header.e_shoff + index * header.e_shentsize;
    if (header.e_shentsize != sizeof *out || !fits(offset, sizeof *out)) return false;
    std::memcpy(out, image.data() + offset, sizeof *out);
    return true;
  };
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    ElfW(Shdr) symbols;
    ElfW(Shdr) strings;
    if (!section(i, &symbols) || symbols.sh_type != SHT_DYNSYM) continue;
    // sh_link of a symbol table is the index of its string table. Both ranges are checked here,
    // once, so the symbol loop can read without testing each access; a mismatch leaves the loop
    // for the error below.
    if (!section(symbols.sh_link, &strings) || !fits(symbols.sh_offset, symbols.sh_size) ||
        !fits(strings.sh_offset, strings.sh_size) || symbols.sh_entsize != sizeof(ElfW(Sym))) {
      break;
    }
    names->clear();
    for (std::size_t at = 0; at + sizeof(ElfW(Sym)) <= symbols.sh_size; at += sizeof(ElfW(Sym))) {
      ElfW(Sym) symbol;
      std::memcpy(&symbol, image.data() + symbols.sh_offset + at, sizeof symbol);
      // Type and binding are packed alike in both classes.
      const bool function = ELF64_ST_TYPE(symbol.st_info) == STT_FUNC;
      const bool global = ELF64_ST_BIND(symbol.st_info) == STB_GLOBAL;
      // Undefined symbols are imports, not exports. The st_name test keeps the start of the name
      // inside the string table.
      if (!function || !global || symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) continue;
      const char* name = image.data() + strings.sh_offset + symbol.st_name;
      // Leaves out names that begin with an underscore, which covers mangled C++ names (_Z...) and
      // linker entries such as _init.
      if (name[0] != '_' && name[0] != '\0') names->emplace_back(name);
    }
    return true;
  }
  *error = path + " has no readable dynamic symbol table";
  return false;
}

}  // namespace

bool Module::Load(const std::string& path, std::string* error) {
  Unload();
  // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at the first call.
  // RTLD_LOCAL keeps the module's symbols from resolving references in libraries loaded later.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ != nullptr) {
    path_ = path;
    return true;
  }
  // dlerror clears its message when read, so it is called once and the result kept.
  const char* reason = dlerror();
  *error = reason != nullptr ? reason : "cannot be loaded";
  return false;
}

bool Module::LoadProgram(std::string* error) {
  Unload();
  handle_ = dlopen(nullptr, RTLD_NOW);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "the program cannot be opened";
    return false;
  }
  program_ = true;
  // ExportNames needs a file to read, so the program's own path is looked up.
  path_ = ProgramPath();
  return true;
}

// The program's handle is closed too: it came from dlopen, which counts a reference even for the
// main program.
void Module::Unload() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  program_ = false;
  path_.clear();
}

void* Module::Find(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

bool Module::ExportNames(std::vector<std::string>* names, std::string* error) const {
  if (handle_ == nullptr) {
    *error = "no module is loaded";
    return false;
  }
  return DynamicFunctions(path_, names, error);
}

std::string Module::NextToProgram(const std::string& file) {
  const std::string path = ProgramPath();
  // "/opt/sim/host" has its last slash at index 8, so the first 9 characters, "/opt/sim/", are
  // kept. If the path is empty, only the file name is returned.
  return path.substr(0, path.rfind('/') + 1) + file;
}

#endif

std::string Module::NextToProgram() { return NextToProgram(kModuleFile); }

}  // namespace sim

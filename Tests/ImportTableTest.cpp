// The DLL as Windows XP's loader sees it: what it imports, which Windows
// version its header asks for, and what it exports. A new import is a
// deliberate change to the list below: check first that Windows XP has it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "Support/Module.h"

namespace {

// Every function the DLL may import, as "DLL!Function" with the DLL in upper
// case. All of them are present on Windows XP. The DLL has no C runtime
// start-up of its own, so nothing here loads or looks up another module.
const std::set<std::string> kAllowedImports = {
    "ADVAPI32.DLL!RegCloseKey",
    "ADVAPI32.DLL!RegOpenKeyExW",
    // The lock of the sample actions' values, made on first use.
    "KERNEL32.DLL!DeleteCriticalSection",
    "KERNEL32.DLL!EnterCriticalSection",
    "KERNEL32.DLL!InitializeCriticalSectionAndSpinCount",
    "KERNEL32.DLL!LeaveCriticalSection",
    "KERNEL32.DLL!Sleep",
    "KERNEL32.DLL!DisableThreadLibraryCalls",
    // A failed stack-cookie check ends the process: by the fast-fail
    // interrupt where the processor feature says Windows has it, else by
    // terminating it.
    "KERNEL32.DLL!GetCurrentProcess",
    "KERNEL32.DLL!IsProcessorFeaturePresent",
    "KERNEL32.DLL!TerminateProcess",
    "KERNEL32.DLL!GetVersionExW",
    "KERNEL32.DLL!MultiByteToWideChar",
    // Windows' own C runtime, for the copies the compiler emits.
    "MSVCRT.DLL!memmove",
    "MSVCRT.DLL!memset",
    "OLEAUT32.DLL!SysAllocString",
    "OLEAUT32.DLL!SysAllocStringLen",
    "OLEAUT32.DLL!SysFreeString",
    "OLEAUT32.DLL!SysStringLen",
    "OLEAUT32.DLL!VarBstrCmp",
    "USER32.DLL!LoadStringW",
};

// Windows' own DLLs, the only ones the module may need.
const std::set<std::string> kWindowsDlls = {"ADVAPI32.DLL", "KERNEL32.DLL", "MSVCRT.DLL", "OLEAUT32.DLL", "USER32.DLL"};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class Image {
 public:
  explicit Image(HMODULE module) : base_(reinterpret_cast<const BYTE*>(module)) {}

  const IMAGE_NT_HEADERS32& Headers() const {
    const auto* dos = At<IMAGE_DOS_HEADER>(0);
    return *At<IMAGE_NT_HEADERS32>(static_cast<DWORD>(dos->e_lfanew));
  }
  const IMAGE_DATA_DIRECTORY& Directory(int entry) const { return Headers().OptionalHeader.DataDirectory[entry]; }

  // "DLL!Function" for each import by name, "DLL!#ordinal" for each by ordinal.
  std::set<std::string> Imports() const {
    std::set<std::string> imports;
    const DWORD start = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress;
    if (start == 0) return imports;
    for (const auto* entry = At<IMAGE_IMPORT_DESCRIPTOR>(start); entry->Name != 0; ++entry) {
      const std::string dll = Upper(At<char>(entry->Name));
      const DWORD names = entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk;
      for (const auto* thunk = At<IMAGE_THUNK_DATA32>(names); thunk->u1.AddressOfData != 0; ++thunk) {
        if (IMAGE_SNAP_BY_ORDINAL32(thunk->u1.Ordinal)) {
          imports.insert(dll + "!#" + std::to_string(IMAGE_ORDINAL32(thunk->u1.Ordinal)));
        } else {
          imports.insert(dll + "!" + At<IMAGE_IMPORT_BY_NAME>(thunk->u1.AddressOfData)->Name);
        }
      }
    }
    return imports;
  }

  std::set<std::string> ExportNames() const {
    std::set<std::string> names;
    const DWORD start = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress;
    if (start == 0) return names;
    const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(start);
    const auto* nameTable = At<DWORD>(exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) names.insert(At<char>(nameTable[i]));
    return names;
  }

  // Entries of the export address table that lead somewhere. lld numbers
  // ordinals from 0 and leaves that slot empty, which nothing can reach.
  DWORD ExportedFunctions() const {
    const DWORD start = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress;
    if (start == 0) return 0;
    const auto* directory = At<IMAGE_EXPORT_DIRECTORY>(start);
    const auto* addresses = At<DWORD>(directory->AddressOfFunctions);
    DWORD used = 0;
    for (DWORD i = 0; i < directory->NumberOfFunctions; ++i) used += addresses[i] != 0 ? 1 : 0;
    return used;
  }

 private:
  template <typename T>
  const T* At(DWORD rva) const {
    return reinterpret_cast<const T*>(base_ + rva);
  }
  const BYTE* base_;
};

class DllImage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(module::Handle(), nullptr); }
  Image image{module::Handle()};
};

TEST_F(DllImage, ImportsOnlyListedFunctionsOfWindowsOwnDlls) {
  const std::set<std::string> imports = image.Imports();
  ASSERT_FALSE(imports.empty()) << "no import table found";
  for (const std::string& import : imports) {
    const std::string dll = import.substr(0, import.find('!'));
    EXPECT_EQ(kWindowsDlls.count(dll), 1u) << dll << " is not one of Windows' own DLLs";
    EXPECT_EQ(kAllowedImports.count(import), 1u)
        << import << " is not on the list of imports; make sure Windows XP has it, then add it";
  }
}

TEST_F(DllImage, ImportListHoldsNothingTheDllNoLongerNeeds) {
  // Keeps the list exact, so that it stays a record of what the DLL needs.
  const std::set<std::string> imports = image.Imports();
  for (const std::string& allowed : kAllowedImports) {
    EXPECT_EQ(imports.count(allowed), 1u) << allowed << " is no longer imported; take it off the list";
  }
}

TEST_F(DllImage, HasNoThreadLocalStorageDirectory) {
  // With one, Windows refuses DisableThreadLibraryCalls and every host
  // thread would call the entry point at its start and end.
  EXPECT_EQ(image.Directory(IMAGE_DIRECTORY_ENTRY_TLS).VirtualAddress, 0u);
  EXPECT_EQ(image.Directory(IMAGE_DIRECTORY_ENTRY_TLS).Size, 0u);
}

TEST_F(DllImage, HeaderAsksForWindowsXpAtMost) {
  const IMAGE_NT_HEADERS32& headers = image.Headers();
  EXPECT_EQ(headers.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
  EXPECT_EQ(headers.FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_NE(headers.FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
  EXPECT_EQ(headers.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  const auto atMostXp = [](WORD major, WORD minor) { return major < 5 || (major == 5 && minor <= 1); };
  EXPECT_TRUE(atMostXp(headers.OptionalHeader.MajorSubsystemVersion, headers.OptionalHeader.MinorSubsystemVersion))
      << "subsystem version " << headers.OptionalHeader.MajorSubsystemVersion << "."
      << headers.OptionalHeader.MinorSubsystemVersion;
  EXPECT_TRUE(
      atMostXp(headers.OptionalHeader.MajorOperatingSystemVersion, headers.OptionalHeader.MinorOperatingSystemVersion))
      << "operating system version " << headers.OptionalHeader.MajorOperatingSystemVersion << "."
      << headers.OptionalHeader.MinorOperatingSystemVersion;
}

TEST_F(DllImage, ExportsTheActionsByPlainNameAndNothingElse) {
  std::set<std::string> actions(module::SingleArgumentActions().begin(), module::SingleArgumentActions().end());
  actions.insert("KVSuiteExt_Evaluate");
  ASSERT_EQ(actions.size(), 23u);
  EXPECT_EQ(image.ExportNames(), actions);
  // No export reachable by ordinal alone.
  EXPECT_EQ(image.ExportedFunctions(), actions.size());
}

}  // namespace

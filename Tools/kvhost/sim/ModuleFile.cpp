/*
 * Tells a module file's kind from its leading bytes and turns a failed load into words.
 * WhyNotLoaded has KindOf classify the start of the file and compares the result with the kind
 * this build loads. Another kind explains the failure by itself; the expected kind leaves it to
 * the loader's reason, which the Windows build rewords where its table has a match.
 */
#include "ModuleFile.h"

#include <cstdint>
#include <cstdlib>

#include "Errors.h"
#include "Files.h"

namespace kvhost {

namespace {

// Reads a little-endian number from its last byte down: 64 86 gives 0x86, then 0x8664. The cast
// keeps bytes from 0x80 up from being sign-extended over the higher bits. Callers check the range
// with Fits first, and size may be at most 4.
std::uint32_t Little(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool Fits(const std::string& bytes, std::size_t at, std::size_t size) {
  // Subtracting avoids the sum at + size, which could wrap around for an offset taken from the
  // file. The first test must come first, or the subtraction itself would wrap.
  return at <= bytes.size() && size <= bytes.size() - at;
}

#if defined(_WIN32)
constexpr ModuleKind kExpected = ModuleKind::kWindows32;
#else
constexpr ModuleKind kExpected = sizeof(void*) == 8 ? ModuleKind::kElf64 : ModuleKind::kElf32;
#endif

// What each kind of file is, said to someone who handed it to this build.
struct KindRow {
  ModuleKind kind;
  const char* words;
};

// The Windows table has no row for kWindows32, because WhyNotLoaded returns before the search when
// the kind is the expected one.
constexpr KindRow kKinds[] = {
    {ModuleKind::kMissing, "no such file"},
#if defined(_WIN32)
    {ModuleKind::kNotProgram, "it is not a Windows program (the module is the 32-bit KVSuiteExt.dll)"},
    {ModuleKind::kWindows64,
     "it is a 64-bit Windows DLL; the SetupHost and kvhost.exe are 32-bit and load only the 32-bit KVSuiteExt.dll"},
    {ModuleKind::kWindowsOther,
     "it is a Windows DLL for another processor; the module is the 32-bit x86 KVSuiteExt.dll"},
    {ModuleKind::kElf32, "it is a Linux shared object, which the native kvhost loads; kvhost.exe loads KVSuiteExt.dll"},
    {ModuleKind::kElf64, "it is a Linux shared object, which the native kvhost loads; kvhost.exe loads KVSuiteExt.dll"},
#else
    {ModuleKind::kNotProgram, "it is not a shared object (the native module is KVSuiteExt.so)"},
    {ModuleKind::kWindows32, "it is a Windows DLL, which kvhost.exe loads; the native kvhost loads KVSuiteExt.so"},
    {ModuleKind::kWindows64, "it is a Windows DLL, which kvhost.exe loads; the native kvhost loads KVSuiteExt.so"},
    {ModuleKind::kWindowsOther, "it is a Windows DLL, which kvhost.exe loads; the native kvhost loads KVSuiteExt.so"},
    {ModuleKind::kElf32, "it is a 32-bit shared object; this kvhost is 64-bit"},
    {ModuleKind::kElf64, "it is a 64-bit shared object; this kvhost is 32-bit"},
#endif
};

#if defined(_WIN32)
// The Windows loader's errors for a file that is a 32-bit DLL, in words.
constexpr struct {
  const char* reason;
  const char* words;
} kLoaderErrors[] = {
    {"no such module", "a DLL that it imports cannot be found"},
    {"Windows error 127", "a function that it imports cannot be found"},
    {"Windows error 193", "Windows does not take it for a valid program"},
    {"Windows error 1114", "its start-up code failed"},
};
#endif

}  // namespace

ModuleKind KindOf(const std::string& head) {
  if (head.compare(0, 2, "MZ") == 0 && Fits(head, 0x3C, 4)) {
    const std::uint32_t pe = Little(head, 0x3C, 4);
    // The number at 0x3C is the offset of the PE header. Six bytes cover the signature and the
    // processor field: with an offset of 0x80 they are 0x80 to 0x83 and 0x84 to 0x85. The
    // signature's length is given because it contains null characters. A header beyond the bytes
    // passed in counts as no program.
    if (!Fits(head, pe, 6) || head.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return ModuleKind::kNotProgram;
    switch (Little(head, pe + 4, 2)) {
      case 0x014C:
        return ModuleKind::kWindows32;
      case 0x8664:
        return ModuleKind::kWindows64;
      default:
        return ModuleKind::kWindowsOther;
    }
  }
  // The literal is split because E is a hex digit and would otherwise be read as part of the
  // escape.
  if (head.compare(0, 4,
                   "\x7F"
                   "ELF") == 0 &&
      Fits(head, 4, 1)) {
    if (head[4] == 1) return ModuleKind::kElf32;
    if (head[4] == 2) return ModuleKind::kElf64;
  }
  return ModuleKind::kNotProgram;
}

std::string WhyNotLoaded(const std::string& path, const std::string& loaderReason) {
  ModuleKind kind = ModuleKind::kMissing;
  try {
    kind = KindOf(ReadFileStart(path, 4096));
  } catch (const InputError&) {
    // A file that cannot be read is, for the loader, a file that is not there.
  }
  if (kind == kExpected) {
#if defined(_WIN32)
    for (const auto& row : kLoaderErrors) {
      // The reason must match a row exactly; otherwise the loader's own text is returned below.
      if (loaderReason == row.reason) return row.words;
    }
#endif
    return loaderReason;
  }
  for (const KindRow& row : kKinds) {
    if (row.kind == kind) return row.words;
  }
  return loaderReason;
}

}  // namespace kvhost

/*
 * Tells what a module file is from its first bytes, checks the headers of the kind this build
 * loads against the file's length, and finds the words for a module that did not load. DamageOf
 * first asks KindOf, and only a file of the expected kind goes on to PeDamage or ElfDamage, which
 * count on what KindOf has already found in place. ModuleDamage and WhyNotLoaded read the file
 * themselves and turn a failed read into an empty answer or into the missing kind. Nothing is kept
 * between calls.
 */
#include "ModuleFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <elf.h>
#include <link.h>
#endif

#include "Errors.h"
#include "Files.h"

namespace kvhost {

namespace {

// Puts the number together from its highest byte down, so the bytes 4C 01 give 0x014C on a
// processor of either byte order. It checks no bounds: the caller must know that the bytes are
// there, and a size above 4 would lose the upper ones.
std::uint32_t Little(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Subtracts instead of adding, so that a huge offset or size from a damaged header cannot wrap
// round to a small sum. With 12 bytes, 4 from offset 10 do not fit, since only 2 are left; a size
// of 0 fits even right at the end.
bool Fits(const std::string& bytes, std::size_t at, std::size_t size) {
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

// The kind that this build loads needs no row on Windows, since WhyNotLoaded returns before it
// searches here. Natively both ELF rows stand, and the one for the build's own class is not
// reached.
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
  // Compared whole with the loader's text, so it must match it letter for letter; a reason without
  // a row is passed on as it is.
  const char* reason;
  const char* words;
} kLoaderErrors[] = {
    {"no such module", "a DLL that it imports cannot be found"},
    {"Windows error 127", "a function that it imports cannot be found"},
    {"Windows error 193", "Windows does not take it for a valid program"},
    {"Windows error 1114", "its start-up code failed"},
};
#endif

// The largest module file that is read to be checked; a module is well below it.
constexpr std::size_t kMaxModuleBytes = 256u << 20;

#if defined(_WIN32)
// A 32-bit DLL's headers, by their offsets in the file.
constexpr std::size_t kLfanew = 0x3C;
constexpr std::size_t kFileHeader = 4;       // after "PE\0\0"
constexpr std::size_t kOptionalHeader = 24;  // after the file header
constexpr std::size_t kSectionBytes = 40;
constexpr std::size_t kExportDirectoryBytes = 40;

// Where an address of the image (an RVA) lies in the file: within a
// section's bytes, at least `size` of them from there.
bool InFile(const std::string& bytes, std::uint32_t sections, std::uint32_t count, std::uint64_t rva,
            std::uint64_t size, std::uint64_t* offset) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = sections + i * kSectionBytes;
    const std::uint64_t address = Little(bytes, at + 12, 4);
    const std::uint64_t rawSize = Little(bytes, at + 16, 4);
    const std::uint64_t raw = Little(bytes, at + 20, 4);
    // The sum is made in 64 bits and cannot wrap. For a section at address 0x1000 with 0x200 bytes
    // at file offset 0x400, rva 0x1010 and size 40 need 0x10 + 40 = 56 bytes, which fit, and the
    // offset is 0x410. An address in the part of a section that has no bytes in the file is
    // refused.
    if (rva >= address && rva - address + size <= rawSize) {
      *offset = raw + (rva - address);
      return true;
    }
  }
  return false;
}

std::string PeDamage(const std::string& bytes) {
  const std::uint32_t pe = Little(bytes, kLfanew, 4);
  const std::size_t fileHeader = pe + kFileHeader;
  const std::size_t optional = fileHeader + 20;
  // The start of the optional header within the file means that the 20 bytes of the file header
  // before it are there too, which the next two reads need.
  if (!Fits(bytes, optional, 0)) return "it is damaged: its headers reach past the end of the file";
  const std::uint32_t count = Little(bytes, fileHeader + 2, 2);
  const std::uint32_t optionalSize = Little(bytes, fileHeader + 16, 2);
  const std::size_t sections = optional + optionalSize;
  // The fields read below end at byte 96 of the optional header, where the data directories begin.
  // The section table follows at the optional header's stated size, not at a fixed one.
  if (optionalSize < 96 || !Fits(bytes, optional, optionalSize) || !Fits(bytes, sections, count * kSectionBytes)) {
    return "it is damaged: its headers reach past the end of the file";
  }
  const std::uint64_t imageSize = Little(bytes, optional + 56, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = sections + i * kSectionBytes;
    // Once each section's bytes are known to lie in the file, an offset that InFile gives can be
    // read without another check.
    if (!Fits(bytes, Little(bytes, at + 20, 4), Little(bytes, at + 16, 4))) {
      return "it is cut short: a section reaches past the end of the file";
    }
  }
  // The first data directory, the exports', follows the count of directories.
  const std::uint32_t directories = Little(bytes, optional + 92, 4);
  // A directory entry is 8 bytes, so the first one needs a header of 96 + 8 = 104. A DLL without
  // exports has nothing more to check.
  const std::uint64_t exports = directories > 0 && optionalSize >= 104 ? Little(bytes, optional + 96, 4) : 0;
  if (exports == 0) return "";
  std::uint64_t directory = 0;
  if (exports + kExportDirectoryBytes > imageSize ||
      !InFile(bytes, sections, count, exports, kExportDirectoryBytes, &directory)) {
    return "it is damaged: its export directory lies outside the image";
  }
  const std::uint64_t functions = Little(bytes, directory + 20, 4);
  const std::uint64_t names = Little(bytes, directory + 24, 4);
  std::uint64_t nameTable = 0;
  std::uint64_t unused = 0;
  // The three tables are the functions' addresses and the names' addresses, 4 bytes each, and the
  // names' ordinals, 2 bytes each. Only the offset of the names' addresses is needed afterwards.
  if (!InFile(bytes, sections, count, Little(bytes, directory + 28, 4), functions * 4, &unused) ||
      !InFile(bytes, sections, count, Little(bytes, directory + 32, 4), names * 4, &nameTable) ||
      !InFile(bytes, sections, count, Little(bytes, directory + 36, 4), names * 2, &unused)) {
    return "it is damaged: its export directory lists tables outside the image";
  }
  for (std::uint64_t i = 0; i < names; ++i) {
    std::uint64_t name = 0;
    // A name's length is not stored, so its start must lie in a section and a zero byte must
    // follow before the file ends.
    if (!InFile(bytes, sections, count, Little(bytes, nameTable + i * 4, 4), 1, &name) ||
        bytes.find('\0', name) == std::string::npos) {
      return "it is damaged: an exported name lies outside the image";
    }
  }
  return "";
}
#else
// A shared object of this build's class, its headers as the system's loader reads them.
std::string ElfDamage(const std::string& bytes) {
  ElfW(Ehdr) header;
  if (!Fits(bytes, 0, sizeof header)) return "it is cut short: its header reaches past the end of the file";
  // Copied out, since the string's bytes need not be aligned for the structure.
  std::memcpy(&header, bytes.data(), sizeof header);
  // The loop below steps by the structure's own size, so a header that states another entry size
  // is refused.
  if (header.e_phentsize != sizeof(ElfW(Phdr)) ||
      !Fits(bytes, header.e_phoff, static_cast<std::size_t>(header.e_phnum) * sizeof(ElfW(Phdr)))) {
    return "it is damaged: its program headers lie beyond the end of the file";
  }
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    const bool mapped = segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC;
    // Only segments whose place in the file matters to the loader are checked. One of 0x300 bytes
    // at offset 0x1000 in a file of 0x1200 is refused, as only 0x200 are left.
    if (mapped && (!Fits(bytes, segment.p_offset, segment.p_filesz) || segment.p_filesz > segment.p_memsz)) {
      return "it is cut short: a segment that the loader maps reaches past the end of the file";
    }
  }
  return "";
}
#endif

}  // namespace

std::string DamageOf(const std::string& bytes) {
  // Empty here means not checked: a file of another kind is left to the loader to refuse and to
  // WhyNotLoaded to explain.
  if (KindOf(bytes) != kExpected) return "";
#if defined(_WIN32)
  return PeDamage(bytes);
#else
  return ElfDamage(bytes);
#endif
}

std::string ModuleDamage(const std::string& path) {
  try {
    return DamageOf(ReadFileStart(path, kMaxModuleBytes));
  } catch (const InputError&) {
    return "";
  }
}

ModuleKind KindOf(const std::string& head) {
  if (head.compare(0, 2, "MZ") == 0 && Fits(head, 0x3C, 4)) {
    const std::uint32_t pe = Little(head, 0x3C, 4);
    // The 6 bytes are the signature's four and the processor's two, read next. The signature is
    // built with its length, since as a plain C string it would end at the first zero.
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
  // The literal is in two pieces because the E is a hex digit and would otherwise be taken into
  // the escape.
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
  // The right kind of file explains nothing, so what the loader said is all there is to tell.
  if (kind == kExpected) {
#if defined(_WIN32)
    for (const auto& row : kLoaderErrors) {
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

// The DLL ships stripped; its symbols and debug information are in a file of
// their own that the DLL names, with a checksum, in its .gnu_debuglink
// section. These tests follow that link as a debugger does and resolve the
// address of every exported action through the symbol file to its name.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Support/Module.h"

namespace {

std::vector<unsigned char> ReadWholeFile(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  // Binary mode keeps the C runtime from translating line ends, so the checksum sees the bytes as
  // they are on disk. The unique_ptr closes the file on every return.
  const std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"rb"), &std::fclose);
  // A file that cannot be opened gives an empty vector. PeFile then reports it as not valid, and
  // the tests check the symbol bytes for emptiness.
  if (!file) return bytes;
  unsigned char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

// The checksum of the debug link: CRC-32 as zlib computes it.
std::uint32_t Crc32(const std::vector<unsigned char>& bytes) {
  // The register starts as all ones and is inverted at the end; the text "123456789" gives
  // 0xCBF43926.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // Takes one bit per turn, lowest first. If it is 1, the mask 0u - 1u is all ones and the
    // polynomial is mixed in; if it is 0, the mask is zero and the turn is a plain shift.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PE file read from disk: its sections by name and its COFF symbols.
// Every read is bounds-checked; a part that does not fit reads as absent.
class PeFile {
 public:
  struct Section {
    std::string name;
    DWORD virtualAddress = 0;
    DWORD virtualSize = 0;
    // The bytes stored in the file without padding; empty when the file holds none for this
    // section.
    std::vector<unsigned char> contents;
  };

  PeFile() = default;
  explicit PeFile(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {
    const auto* dos = At<IMAGE_DOS_HEADER>(0);
    if (dos == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    // A negative e_lfanew becomes a huge offset here, which At rejects.
    const auto* headers = At<IMAGE_NT_HEADERS32>(static_cast<std::size_t>(dos->e_lfanew));
    valid_ = headers != nullptr && headers->Signature == IMAGE_NT_SIGNATURE &&
             headers->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC;
    // Kept as an offset rather than a pointer, so it still holds when the object is moved, as in
    // SetUp's assignment to dll_.
    headersOffset_ = static_cast<std::size_t>(dos->e_lfanew);
  }

  bool valid() const { return valid_; }
  // Needs valid() to be true, as does imageBase(): headers() relies on the constructor having
  // checked that the headers fit.
  const IMAGE_FILE_HEADER& fileHeader() const { return headers().FileHeader; }
  DWORD imageBase() const { return headers().OptionalHeader.ImageBase; }

  std::vector<Section> Sections() const {
    std::vector<Section> sections;
    if (!valid_) return sections;
    const std::size_t table = SectionTableOffset();
    for (WORD i = 0; i < fileHeader().NumberOfSections; ++i) {
      const auto* header = At<IMAGE_SECTION_HEADER>(table + i * sizeof(IMAGE_SECTION_HEADER));
      if (header == nullptr) break;
      Section section;
      section.name = SectionName(*header);
      section.virtualAddress = header->VirtualAddress;
      section.virtualSize = header->Misc.VirtualSize;
      // The stored size is rounded up to the file alignment, so the smaller of the two sizes drops
      // the padding: 0x200 stored and 0x1C virtual gives 0x1C bytes. When less is stored than the
      // virtual size, contents is just the stored part.
      const DWORD stored = header->SizeOfRawData < header->Misc.VirtualSize ? header->SizeOfRawData
                                                                            : header->Misc.VirtualSize;
      if (header->PointerToRawData != 0 && Fits(header->PointerToRawData, stored)) {
        const unsigned char* start = bytes_.data() + header->PointerToRawData;
        section.contents.assign(start, start + stored);
      }
      // Added even when its contents are empty, because FunctionSymbols finds a section by its
      // position in this list.
      sections.push_back(std::move(section));
    }
    return sections;
  }

  // The result points into the caller's vector, which must outlive it and stay unchanged. Null
  // means there is no section of that name.
  const Section* Find(const std::vector<Section>& sections, const std::string& name) const {
    for (const Section& section : sections) {
      if (section.name == name) return &section;
    }
    return nullptr;
  }

  // The relative address of each function symbol, with its name.
  std::multimap<DWORD, std::string> FunctionSymbols() const {
    // A multimap, since several names can share one address; its order by address is what lets a
    // test search for the function at or before an address.
    std::multimap<DWORD, std::string> symbols;
    if (!valid_) return symbols;
    const std::vector<Section> sections = Sections();
    const DWORD count = fileHeader().NumberOfSymbols;
    for (DWORD i = 0; i < count; ++i) {
      const auto* symbol = At<IMAGE_SYMBOL>(fileHeader().PointerToSymbolTable + i * std::size_t{IMAGE_SIZEOF_SYMBOL});
      if (symbol == nullptr) break;
      // Functions with external linkage only; static functions are left out.
      const bool function = ISFCN(symbol->Type) && symbol->StorageClass == IMAGE_SYM_CLASS_EXTERNAL;
      const SHORT number = symbol->SectionNumber;
      // Section numbers count from 1. Zero and negative numbers mark undefined, absolute and
      // debugging symbols, which have no section to add an address from.
      if (function && number > 0 && static_cast<std::size_t>(number) <= sections.size()) {
        // Value is an offset within the section: 0x250 in a section at 0x1000 gives 0x1250.
        symbols.emplace(sections[number - 1].virtualAddress + symbol->Value, SymbolName(*symbol));
      }
      // Auxiliary records fill slots of the symbol table and are included in its count. A symbol
      // at index 4 with one such record makes the loop go on at 6; read as a symbol, the record
      // would yield nonsense.
      i += symbol->NumberOfAuxSymbols;
    }
    return symbols;
  }

 private:
  template <typename T>
  const T* At(std::size_t offset) const {
    // The pointer leads into bytes_, so it is good only as long as this object lives and keeps its
    // bytes.
    return Fits(offset, sizeof(T)) ? reinterpret_cast<const T*>(bytes_.data() + offset) : nullptr;
  }
  bool Fits(std::size_t offset, std::size_t size) const {
    // Subtracts instead of adding, so that a huge offset or size cannot wrap around. In a file of
    // 100 bytes, 8 bytes at offset 96 do not fit, as 8 > 4.
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  const IMAGE_NT_HEADERS32& headers() const {
    return *reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes_.data() + headersOffset_);
  }
  std::size_t SectionTableOffset() const {
    // The section table comes right after the optional header, whose size is taken from the file
    // header.
    return headersOffset_ + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + fileHeader().SizeOfOptionalHeader;
  }
  // The string table follows the symbols; long names are offsets into it.
  std::string StringAt(std::size_t offset) const {
    // Offsets count from the start of the string table, including its four-byte length field, so
    // the first string is at 4. With 10 symbols of 18 bytes at 0x400, the table starts at 0x4B4.
    // With no symbols, it starts at PointerToSymbolTable itself.
    const std::size_t start = fileHeader().PointerToSymbolTable +
                              std::size_t{fileHeader().NumberOfSymbols} * IMAGE_SIZEOF_SYMBOL + offset;
    std::string text;
    for (std::size_t i = start; i < bytes_.size() && bytes_[i] != 0; ++i) text += static_cast<char>(bytes_[i]);
    return text;
  }
  std::string SectionName(const IMAGE_SECTION_HEADER& header) const {
    // A name that fills all eight bytes has no terminating NUL, hence strnlen.
    const std::string name(reinterpret_cast<const char*>(header.Name),
                           strnlen(reinterpret_cast<const char*>(header.Name), 8));
    // A longer name is stored as a slash and a decimal offset, such as "/4". Without this step,
    // .gnu_debuglink and .debug_info would not be found by name.
    return name.size() > 1 && name[0] == '/' ? StringAt(std::stoul(name.substr(1))) : name;
  }
  std::string SymbolName(const IMAGE_SYMBOL& symbol) const {
    // Four zero bytes in front mean that the other four are an offset into the string table.
    if (symbol.N.Name.Short == 0) return StringAt(symbol.N.Name.Long);
    const char* name = reinterpret_cast<const char*>(symbol.N.ShortName);
    return std::string(name, strnlen(name, 8));
  }

  std::vector<unsigned char> bytes_;
  bool valid_ = false;
  std::size_t headersOffset_ = 0;
};

std::wstring FolderOf(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  const std::wstring file(path, length);
  // Keeps the trailing separator, so callers append a file name directly. Without any separator,
  // npos + 1 is 0 and the result is empty.
  return file.substr(0, file.find_last_of(L"\\/") + 1);
}

// The symbol file's name and checksum, as a .gnu_debuglink section holds
// them: the name, NUL-padded to a multiple of four bytes, then the CRC.
struct DebugLink {
  std::string file;
  std::uint32_t crc = 0;
};

DebugLink ReadDebugLink(const std::vector<unsigned char>& section) {
  DebugLink link;
  const auto end = std::find(section.begin(), section.end(), '\0');
  link.file.assign(section.begin(), end);
  // Room for at least one NUL, rounded to four: a name of 20 characters puts the checksum at 24,
  // one of 17 puts it at 20.
  const std::size_t crcOffset = (link.file.size() + 4) & ~std::size_t{3};
  // In a section too short for the checksum, crc stays 0.
  if (crcOffset + 4 <= section.size()) std::memcpy(&link.crc, section.data() + crcOffset, 4);
  return link;
}

class DebugSymbols : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on a valid dll_
  // and on symbolBytes_ not being empty.
  void SetUp() override {
    ASSERT_NE(module::Handle(), nullptr);
    folder_ = FolderOf(module::Handle());
    dll_ = PeFile(ReadWholeFile(folder_ + L"KVSuiteExt.dll"));
    ASSERT_TRUE(dll_.valid()) << "KVSuiteExt.dll cannot be read as a PE file";
    dllSections_ = dll_.Sections();
    const PeFile::Section* linkSection = dll_.Find(dllSections_, ".gnu_debuglink");
    ASSERT_NE(linkSection, nullptr) << "the DLL names no symbol file";
    link_ = ReadDebugLink(linkSection->contents);
    // Widens the name character by character, which is enough for an ASCII file name.
    symbolBytes_ = ReadWholeFile(folder_ + std::wstring(link_.file.begin(), link_.file.end()));
    ASSERT_FALSE(symbolBytes_.empty()) << "cannot read " << link_.file << " beside the DLL";
  }

  std::wstring folder_;
  PeFile dll_;
  std::vector<PeFile::Section> dllSections_;
  DebugLink link_;
  std::vector<unsigned char> symbolBytes_;
};

TEST_F(DebugSymbols, ShippedDllHasNeitherSymbolsNorDebugInformation) {
  EXPECT_EQ(dll_.fileHeader().NumberOfSymbols, 0u);
  for (const PeFile::Section& section : dllSections_) {
    // rfind with position 0 matches at the start only, so this is a test for the prefix.
    EXPECT_NE(section.name.rfind(".debug", 0), 0u) << section.name << " is debug information";
  }
}

TEST_F(DebugSymbols, DllNamesItsSymbolFileWithTheFilesChecksum) {
  EXPECT_EQ(link_.file, "KVSuiteExt.dll.debug");
  EXPECT_EQ(link_.crc, Crc32(symbolBytes_)) << "the symbol file beside the DLL is not the one it was linked with";
}

TEST_F(DebugSymbols, SymbolFileDescribesTheSameImage) {
  const PeFile symbols(symbolBytes_);
  ASSERT_TRUE(symbols.valid());
  EXPECT_EQ(symbols.imageBase(), dll_.imageBase());
  const std::vector<PeFile::Section> sections = symbols.Sections();
  // The exports are in .rdata, where lld puts them.
  for (const char* name : {".text", ".rdata", ".data"}) {
    const PeFile::Section* inDll = dll_.Find(dllSections_, name);
    const PeFile::Section* inSymbols = symbols.Find(sections, name);
    ASSERT_NE(inDll, nullptr) << name;
    ASSERT_NE(inSymbols, nullptr) << name;
    // The last test looks up addresses taken from the loaded DLL in the symbol file, which works
    // only if both lay out their sections alike.
    EXPECT_EQ(inSymbols->virtualAddress, inDll->virtualAddress) << name;
    EXPECT_EQ(inSymbols->virtualSize, inDll->virtualSize) << name;
  }
  // Line numbers and types for a debugger, beyond the symbol names.
  for (const char* name : {".debug_info", ".debug_line"}) {
    const PeFile::Section* section = symbols.Find(sections, name);
    ASSERT_NE(section, nullptr) << name;
    EXPECT_FALSE(section->contents.empty()) << name;
  }
}

TEST_F(DebugSymbols, EachExportedActionsAddressResolvesToItsName) {
  const PeFile symbols(symbolBytes_);
  ASSERT_TRUE(symbols.valid());
  const std::multimap<DWORD, std::string> functions = symbols.FunctionSymbols();
  ASSERT_FALSE(functions.empty()) << "the symbol file holds no function symbols";
  // Exports in the stdcall convention: "_Name@N", N the bytes of arguments.
  std::vector<std::pair<std::string, void*>> exports;
  for (const std::string& name : module::SingleArgumentActions()) {
    // One argument of four bytes, hence "@4"; Evaluate below has eight bytes of arguments.
    exports.emplace_back("_" + name + "@4", reinterpret_cast<void*>(module::Action(name)));
  }
  exports.emplace_back("_KVSuiteExt_Evaluate@8", reinterpret_cast<void*>(module::Evaluate()));
  // 22 single-argument actions and Evaluate. Adding or removing an action changes this number.
  ASSERT_EQ(exports.size(), 23u);
  const auto base = reinterpret_cast<std::uintptr_t>(module::Handle());
  for (const auto& [decorated, address] : exports) {
    ASSERT_NE(address, nullptr) << decorated << " is not exported";
    // Subtracting the load address makes the result independent of where the DLL was loaded.
    const auto rva = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(address) - base);
    // The function a debugger names: the one starting at or last before the address.
    auto next = functions.upper_bound(rva);
    // upper_bound gives the first function after the address, so the one wanted is just before it.
    // If that is begin(), there is none, and std::prev below would be undefined.
    ASSERT_NE(next, functions.begin()) << decorated << ": no function at or before RVA " << rva;
    const DWORD start = std::prev(next)->first;
    std::string names;
    for (auto [at, end] = functions.equal_range(start); at != end; ++at)
      names += (names.empty() ? "" : " ") + at->second;
    // An address inside a function fails here: with functions at 0x1000 and 0x1040, RVA 0x1044
    // finds 0x1040.
    EXPECT_EQ(start, rva) << decorated << " resolves into " << names;
    // The blanks on both sides make this a match of a whole name among those sharing the address,
    // not of a part of a longer one.
    EXPECT_NE((" " + names + " ").find(" " + decorated + " "), std::string::npos)
        << "RVA " << rva << " resolves to " << names << ", not " << decorated;
  }
}

// kvhost ships stripped the same way, its symbols beside it.
TEST(KvhostSymbols, ProgramIsStrippedAndNamesItsSymbolFileWithItsChecksum) {
  ASSERT_NE(module::Handle(), nullptr);
  // The program is looked for in the folder of the loaded DLL.
  const std::wstring folder = FolderOf(module::Handle());
  const PeFile program(ReadWholeFile(folder + L"kvhost.exe"));
  ASSERT_TRUE(program.valid()) << "kvhost.exe cannot be read as a PE file";
  EXPECT_EQ(program.fileHeader().NumberOfSymbols, 0u);
  const std::vector<PeFile::Section> sections = program.Sections();
  for (const PeFile::Section& section : sections) {
    EXPECT_NE(section.name.rfind(".debug", 0), 0u) << section.name << " is debug information";
  }
  const PeFile::Section* linkSection = program.Find(sections, ".gnu_debuglink");
  ASSERT_NE(linkSection, nullptr) << "kvhost.exe names no symbol file";
  const DebugLink link = ReadDebugLink(linkSection->contents);
  EXPECT_EQ(link.file, "kvhost.exe.debug");
  const std::vector<unsigned char> symbols = ReadWholeFile(folder + L"kvhost.exe.debug");
  ASSERT_FALSE(symbols.empty()) << "cannot read kvhost.exe.debug beside kvhost.exe";
  EXPECT_EQ(link.crc, Crc32(symbols)) << "the symbol file beside kvhost.exe is not the one it was linked with";
}

}  // namespace

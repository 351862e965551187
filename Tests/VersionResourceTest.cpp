// The version resource of each shipped binary, read back the way Windows'
// file properties and an installer's version check read it: the numbers and
// the texts carry the project version, in one US English Unicode block.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ShippedBinary {
  const char* name;  // for the test's name
  const wchar_t* file;
  DWORD fileType;
  const wchar_t* description;
};

void PrintTo(const ShippedBinary& binary, std::ostream* out) { *out << binary.name; }

const ShippedBinary kShippedBinaries[] = {
    {"Dll", L"KVSuiteExt.dll", VFT_DLL, L"Kelvorin suite installer extension module"},
    {"Kvhost", L"kvhost.exe", VFT_APP, L"KVSuiteExt SetupHost simulator"},
};

// The translation every binary carries: US English (0x0409), Unicode (1200).
constexpr WORD kLanguage = 0x0409;
constexpr WORD kCodePage = 1200;
constexpr const wchar_t* kStringBlock = L"\\StringFileInfo\\040904B0\\";

// The build's project version, "1.2.3" for example, as text and as the
// four numbers of a version resource (missing ones are 0).
std::wstring ProjectVersion() {
  const std::string version = KV_PROJECT_VERSION;
  return std::wstring(version.begin(), version.end());
}

std::array<WORD, 4> ProjectVersionNumbers() {
  std::array<WORD, 4> numbers = {};
  std::istringstream parts(KV_PROJECT_VERSION);
  std::string part;
  for (std::size_t i = 0; i < numbers.size() && std::getline(parts, part, '.'); ++i) {
    numbers[i] = static_cast<WORD>(std::stoul(part));
  }
  return numbers;
}

// The folder of this test program, which is the folder of the shipped binaries.
std::wstring BinaryFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring self(path, length);
  return self.substr(0, self.find_last_of(L"\\/") + 1);
}

class VersionResource : public ::testing::TestWithParam<ShippedBinary> {
 protected:
  void SetUp() override {
    const std::wstring path = BinaryFolder() + GetParam().file;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version resource (error " << GetLastError() << ")";
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data_.data()));
  }

  // The value at a VerQueryValueW path and its size, or nullptr.
  const void* Query(const std::wstring& path, UINT* size) {
    void* value = nullptr;
    *size = 0;
    if (!VerQueryValueW(data_.data(), path.c_str(), &value, size)) return nullptr;
    return value;
  }

  std::vector<BYTE> data_;
};

TEST_P(VersionResource, FixedPartHoldsTheProjectVersion) {
  UINT size = 0;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\", &size));
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(info->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
  const std::array<WORD, 4> expected = ProjectVersionNumbers();
  const std::array<WORD, 4> file = {HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                    HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
  const std::array<WORD, 4> product = {HIWORD(info->dwProductVersionMS), LOWORD(info->dwProductVersionMS),
                                       HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS)};
  EXPECT_EQ(file, expected);
  EXPECT_EQ(product, expected);
  EXPECT_EQ(info->dwFileType, GetParam().fileType);
  EXPECT_EQ(info->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(info->dwFileFlags & info->dwFileFlagsMask, 0u)
      << "marked as a debug, pre-release, patched or private build";
}

TEST_P(VersionResource, HasOneTranslationUsEnglishUnicode) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  UINT size = 0;
  const auto* translation = static_cast<const Translation*>(Query(L"\\VarFileInfo\\Translation", &size));
  ASSERT_NE(translation, nullptr);
  ASSERT_EQ(size, sizeof(Translation)) << "one translation expected";
  EXPECT_EQ(translation->language, kLanguage);
  EXPECT_EQ(translation->codePage, kCodePage);
}

TEST_P(VersionResource, TextsNameTheProductTheFileAndTheVersion) {
  const std::wstring file = GetParam().file;
  const struct {
    const wchar_t* name;
    std::wstring expected;
  } rows[] = {
      {L"CompanyName", L"Kelvorin"},
      {L"ProductName", L"KVSuiteExt"},
      {L"ProductVersion", ProjectVersion()},
      {L"FileVersion", ProjectVersion()},
      {L"FileDescription", GetParam().description},
      {L"OriginalFilename", file},
      {L"InternalName", file.substr(0, file.rfind(L'.'))},
  };
  for (const auto& row : rows) {
    UINT size = 0;
    const auto* value = static_cast<const wchar_t*>(Query(kStringBlock + std::wstring(row.name), &size));
    ASSERT_NE(value, nullptr) << "no " << row.name;
    EXPECT_EQ(std::wstring(value), row.expected) << row.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, VersionResource, ::testing::ValuesIn(kShippedBinaries),
                         [](const ::testing::TestParamInfo<ShippedBinary>& info) { return info.param.name; });

}  // namespace

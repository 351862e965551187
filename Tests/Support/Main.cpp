#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

namespace {

// A run that repeats chosen suites (KV_RUN_SUITES, separated by ':') fails
// when one of them selects no test: a renamed suite would otherwise drop out
// of the run without a word.
bool EverySuiteOfTheRunSelected() {
  const char* wanted = std::getenv("KV_RUN_SUITES");
  if (wanted == nullptr) return true;
  const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  bool all = true;
  std::istringstream names(wanted);
  for (std::string name; std::getline(names, name, ':');) {
    int selected = 0;
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
      const ::testing::TestSuite& suite = *tests.GetTestSuite(i);
      if (name == suite.name()) selected += suite.test_to_run_count();
    }
    if (selected == 0) {
      std::fprintf(stderr, "KV_RUN_SUITES names the suite %s, which selects no test in this run\n", name.c_str());
      all = false;
    }
  }
  return all;
}

// With KV_CASE_RESULTS set to a folder, each case leaves a file there, named
// after the case ('/' written as '-'): "passed", "skipped" or "failed", then
// the failures with their places. CTest reads one file per case, so that a
// whole program runs in one process and still reports every case by name.
class CaseResults : public ::testing::EmptyTestEventListener {
 public:
  explicit CaseResults(std::string folder) : folder_(std::move(folder)) {}

 private:
  void OnTestEnd(const ::testing::TestInfo& info) override {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    std::FILE* file = std::fopen((folder_ + "/" + name).c_str(), "w");
    if (file == nullptr) return;
    const ::testing::TestResult& result = *info.result();
    std::fputs(result.Skipped() ? "skipped\n" : result.Failed() ? "failed\n" : "passed\n", file);
    for (int i = 0; i < result.total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result.GetTestPartResult(i);
      if (!part.failed()) continue;
      std::fprintf(file, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "(unknown)",
                   part.line_number(), part.message());
    }
    std::fclose(file);
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    if (std::FILE* file = std::fopen((folder_ + "/.finished").c_str(), "w")) std::fclose(file);
  }

  std::string folder_;
};

#if defined(_WIN32)
// The language a run asks for (KV_UI_LANGUAGE, such as "de-DE"), made the
// thread's preferred UI language, as a SetupHost that shows its own language
// sets it: Windows' resource loader picks the string table by it. Both
// functions came with Windows Vista and are looked up by name; Wine keeps
// them but chooses from the locale (LC_ALL) instead.
void PreferUiLanguage() {
  const char* wanted = std::getenv("KV_UI_LANGUAGE");
  if (wanted == nullptr || *wanted == '\0') return;
  // Windows' own values, which a program built for Windows XP is not given:
  // languages named ("de-DE"), not numbered, and the longest locale name.
  constexpr DWORD kLanguageNames = 0x8;
  constexpr int kLongestName = 85;
  wchar_t names[kLongestName + 2] = {};  // a list of names, ended by an empty one
  const int length = MultiByteToWideChar(CP_ACP, 0, wanted, -1, names, kLongestName);
  if (length == 0) return;
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  using PreferLanguages = BOOL(WINAPI*)(DWORD, const wchar_t*, ULONG*);
  using NameToLcid = LCID(WINAPI*)(LPCWSTR, DWORD);
  using SetLanguage = LANGID(WINAPI*)(LANGID);
  const auto prefer = reinterpret_cast<PreferLanguages>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadPreferredUILanguages")));
  const auto toLcid = reinterpret_cast<NameToLcid>(reinterpret_cast<void*>(GetProcAddress(kernel, "LocaleNameToLCID")));
  const auto setLanguage =
      reinterpret_cast<SetLanguage>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadUILanguage")));
  ULONG count = 0;
  if (prefer != nullptr && !prefer(kLanguageNames, names, &count)) {
    std::fprintf(stderr, "KV_UI_LANGUAGE=%s: SetThreadPreferredUILanguages failed (%lu)\n", wanted, GetLastError());
  }
  if (toLcid != nullptr && setLanguage != nullptr) setLanguage(LANGIDFROMLCID(toLcid(names, 0)));
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if !defined(_WIN32)
  // English unless a test asks for another language; Windows takes the
  // language from the locale the process was started with.
  setenv("LC_ALL", "en_US.UTF-8", /*overwrite=*/1);
#else
  PreferUiLanguage();
#endif
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* folder = std::getenv("KV_CASE_RESULTS")) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseResults(folder));
  }
  const int result = RUN_ALL_TESTS();
  return EverySuiteOfTheRunSelected() ? result : 1;
}

#include <gtest/gtest.h>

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

}  // namespace

int main(int argc, char** argv) {
#if !defined(_WIN32)
  // English unless a test asks for another language; Windows takes the
  // language from the locale the process was started with.
  setenv("LC_ALL", "en_US.UTF-8", /*overwrite=*/1);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* folder = std::getenv("KV_CASE_RESULTS")) {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaseResults(folder));
  }
  const int result = RUN_ALL_TESTS();
  return EverySuiteOfTheRunSelected() ? result : 1;
}

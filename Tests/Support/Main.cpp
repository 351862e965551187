#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
#if !defined(_WIN32)
  // English unless a test asks for another language; Windows takes the
  // language from the locale the process was started with.
  setenv("LC_ALL", "en_US.UTF-8", /*overwrite=*/1);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  return EverySuiteOfTheRunSelected() ? result : 1;
}

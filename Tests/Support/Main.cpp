#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
#if !defined(_WIN32)
  // English unless a test asks for another language; Windows takes the
  // language from the locale the process was started with.
  setenv("LC_ALL", "en_US.UTF-8", /*overwrite=*/1);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

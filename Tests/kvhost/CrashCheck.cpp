// Crashes on purpose, after installing what kvhost installs first:
//   kvhost_crashcheck fault|throw
#include <cstring>
#include <stdexcept>

#include "Crash.h"

int main(int argc, char** argv) {
  kvhost::ExitOnCrash();
  if (argc > 1 && std::strcmp(argv[1], "fault") == 0) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  }
  throw std::runtime_error("thrown on purpose");
}

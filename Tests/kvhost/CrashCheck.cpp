// Crashes on purpose, after installing what kvhost installs first:
//   kvhost_crashcheck fault|throw
#include <cstdio>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "Crash.h"

int main(int argc, char** argv) {
  kvhost::ExitOnCrash();
#if defined(_WIN32)
  // Standard error in bytes, as kvhost's console has it by the time anything can crash.
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  if (argc > 1 && std::strcmp(argv[1], "fault") == 0) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  }
  throw std::runtime_error("thrown on purpose");
}

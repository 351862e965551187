// kvhost.js asks Node.js whether a stream is a terminal. The emscripten
// runtime counts its three standard streams as terminals wherever they go,
// which would colour a trace written into a pipe and rewrite a progress line
// in a file; the link sends kvhost's isatty here (--wrap).
#include <emscripten/emscripten.h>

extern "C" int __wrap_isatty(int fd) {
  return EM_ASM_INT({ return require('tty').isatty($0) ? 1 : 0; }, fd);
}

/*
 * Turns a fatal fault into one line on standard error and an immediate end with kCrashed. The
 * handlers cover only what happens after ExitOnCrash has run, so it belongs at the start of the
 * process.
 */
#include "Crash.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kvhost {

namespace {

void Say(const char* line) {
  std::fputs(line, stderr);
  std::fflush(stderr);
}

[[noreturn]] void OnTerminate() {
  Say("kvhost: crashed: an exception that nothing caught; this is a fault of kvhost, not a result\n");
  // Runs no static destructors or atexit handlers, which could fail again in a broken process.
  std::_Exit(Code(ExitStatus::kCrashed));
}

#if defined(_WIN32)
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  // A fixed buffer on the stack: the heap may be damaged by now.
  char line[160];
  std::snprintf(
      line, sizeof line,
      "kvhost: crashed: Windows exception 0x%08lX; this is a fault of kvhost or of the module, not a result\n",
      static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
  Say(line);
  TerminateProcess(GetCurrentProcess(), Code(ExitStatus::kCrashed));
  return EXCEPTION_EXECUTE_HANDLER;
}
#endif

}  // namespace

void ExitOnCrash() {
  std::set_terminate(OnTerminate);
#if defined(_WIN32)
  SetUnhandledExceptionFilter(OnUnhandledException);
#endif
}

}  // namespace kvhost

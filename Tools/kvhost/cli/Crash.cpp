#include "Crash.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "Running.h"

namespace kvhost {

namespace {

std::atomic<bool> finished{false};

void Say(const char* line) {
  std::fputs(line, stderr);
  std::fflush(stderr);
}

[[noreturn]] void OnTerminate() {
  Say("kvhost: crashed: an exception that nothing caught; this is a fault of kvhost, not a result\n");
  // Runs no static destructors or atexit handlers, which could fail again in a broken process.
  std::_Exit(Code(ExitStatus::kCrashed));
}

// The process is ending while the run has not finished: the module ended it.
void EndedBeforeFinished() {
  if (!finished) EndCutShort();
}

#if defined(_WIN32)
// Written with the least stack that can be: after a stack overflow only the
// guard's few pages are left, too few for the C library's formatting.
void SayCode(DWORD code) {
  char line[] =
      "kvhost: crashed: Windows exception 0x00000000; this is a fault of kvhost or of the module, not a result\n";
  char* digits = std::strstr(line, "0x") + 2;
  for (int i = 7; i >= 0; --i, code >>= 4) digits[i] = "0123456789ABCDEF"[code & 0xF];
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(sizeof line - 1), &written, nullptr);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  SayCode(exception->ExceptionRecord->ExceptionCode);
  TerminateProcess(GetCurrentProcess(), Code(ExitStatus::kCrashed));
  return EXCEPTION_EXECUTE_HANDLER;
}

// Called first for every exception: a stack overflow is ended here, while the
// guard pages still hold a little stack; the unhandled-exception filter would
// come too late for it, and Wine ends such a process with 5 of its own.
LONG WINAPI OnStackOverflow(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  SayCode(EXCEPTION_STACK_OVERFLOW);
  TerminateProcess(GetCurrentProcess(), Code(ExitStatus::kCrashed));
  return EXCEPTION_CONTINUE_SEARCH;
}

#else
// The signals that end a process and that a CI system or a user sends: each
// line is written as it stands, all a signal handler may do.
struct SignalRow {
  int signal;
  const char* line;
};
constexpr SignalRow kSignals[] = {
    {SIGTERM, "kvhost: ended by SIGTERM before the run finished; this is not a result\n"},
    {SIGINT, "kvhost: ended by SIGINT (interrupted) before the run finished; this is not a result\n"},
    {SIGHUP, "kvhost: ended by SIGHUP (the terminal went away) before the run finished; this is not a result\n"},
    {SIGQUIT, "kvhost: ended by SIGQUIT before the run finished; this is not a result\n"},
};

void OnSignal(int signal) {
  for (const SignalRow& row : kSignals) {
    if (row.signal == signal && !finished) {
      const ssize_t written = write(STDERR_FILENO, row.line, std::strlen(row.line));
      (void)written;
    }
  }
  // The handler was reset as it was called: the signal now ends the process as it would have.
  raise(signal);
}
#endif

}  // namespace

void ExitOnCrash() {
  std::set_terminate(OnTerminate);
  std::atexit(EndedBeforeFinished);
#if defined(_WIN32)
  SetUnhandledExceptionFilter(OnUnhandledException);
  AddVectoredExceptionHandler(/*first=*/1, OnStackOverflow);
#else
  for (const SignalRow& row : kSignals) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(row.signal, &action, nullptr);
  }
#endif
}

void RunFinished() { finished = true; }

}  // namespace kvhost

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' reports end the process with the crash's status, not with their own 1, a verdict.
extern "C" const char* __asan_default_options() { return "exitcode=70"; }
extern "C" const char* __ubsan_default_options() { return "exitcode=70"; }
#endif

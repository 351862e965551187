// A module that misbehaves on purpose, for kvhost's tests of a run that does
// not finish: each export bears the name of one of the module's actions, so
// that a scenario can call it, and does one thing that no real action may.
// It reads nothing from the host: the tests play it with --real-computer,
// where kvhost.exe leaves a DLL's imports as they are.
#include <csignal>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#define HOSTILE_ACTION extern "C" __declspec(dllexport) long __stdcall
#else
#include <unistd.h>
#define HOSTILE_ACTION extern "C" __attribute__((visibility("default"))) long
#endif

namespace {

// Deep enough for any stack: the frames cannot be folded into a loop.
__attribute__((noinline)) long Deeper(volatile long depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return Deeper(depth + 1) + frame[0];
}

}  // namespace

// Does nothing, as a step that passes before the one that misbehaves.
HOSTILE_ACTION ShowDriversModal(void*) { return 0; }

// Ends the process with the status a pass would have.
HOSTILE_ACTION InitSummary(void*) { std::exit(0); }

// Ends the process by the system's own call, with status 0 again.
HOSTILE_ACTION InitMaintSummary(void*) {
#if defined(_WIN32)
  ExitProcess(0);
#else
  std::exit(1);
#endif
}

// Never returns.
HOSTILE_ACTION Clicked_Felica(void*) {
  for (;;) {
#if defined(_WIN32)
    Sleep(1000);
#else
    sleep(1);
#endif
  }
}

// Overflows its stack.
HOSTILE_ACTION Clicked_SkarnTool(void*) { return Deeper(0); }

// Sends itself the signal that a CI system's cancel sends.
HOSTILE_ACTION Clicked_CardReaders(void*) {
  std::raise(SIGTERM);
  return 0;
}

// A DLL built the ordinary way, with the C runtime's start-up and so with a
// TLS directory: the loader refuses it DisableThreadLibraryCalls, and its
// entry point sees every thread start and end. It shows that the loader
// tests see the fault they guard against.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}

// A module with nothing but the string table of StringBlocks.rc, and no
// thread-local storage: the loader lets it turn its thread notifications off.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI FixtureMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

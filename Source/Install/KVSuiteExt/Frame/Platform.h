// The one seam between the module and its platform. The Windows build takes
// the real declarations; the native build takes our own platform layer's,
// which stand for Windows' own and sit, as those do, in the global namespace.
// An action defined with KV_EXPORT has C linkage: its symbol is its plain
// name (with the stdcall decoration on 32-bit Windows) whichever namespace
// defines it, so the module's exports sit in its namespace with the rest.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <oleauto.h>
#define KV_TEXT(s) L##s
#if defined(__i386__) || defined(_M_IX86)
#define KV_STDCALL __stdcall
#else
#define KV_STDCALL
#endif
#define KV_EXPORT extern "C"
#else
#include "kvplatform/Win32.h"
#define KV_TEXT(s) u##s
#define KV_STDCALL
#define KV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

static_assert(sizeof(WCHAR) == 2, "host strings are UTF-16");
static_assert(sizeof(OSVERSIONINFOEXW) == 284, "the extended version record is 284 bytes");
static_assert(sizeof(VARIANT_BOOL) == 2, "an automation boolean is 16 bits");
static_assert(sizeof(LONG) == 4, "the host's results are 32 bits");

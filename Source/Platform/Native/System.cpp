// Version query, ANSI-to-wide conversion, module notifications, critical
// sections and the few thread primitives the module uses.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>

#include "Guard.h"
#include "kvplatform/Control.h"
#include "kvplatform/Loader.h"
#include "kvplatform/Win32.h"

namespace {

kvplatform::WindowsVersion g_version = kvplatform::kUnmanifestedWindows;
std::atomic<unsigned> g_versionQueries{0};
unsigned g_shortenAt = 0;
std::atomic<bool> g_processEnding{false};

std::recursive_mutex& LayerLock() {
  static auto* lock = new std::recursive_mutex;  // outlives every module unload
  return *lock;
}

std::map<HMODULE, unsigned>& DisabledModules() {
  static auto* modules = new std::map<HMODULE, unsigned>;
  return *modules;
}

// Whether the shared object that holds `address` has a thread-local storage
// segment: the native counterpart of a DLL with a TLS directory, for which
// the Windows loader refuses to turn thread notifications off.
bool HasThreadLocalStorage(const void* address) {
  Dl_info info = {};
  if (dladdr(address, &info) == 0) return false;
  struct Search {
    const void* base;
    bool found;
  } search{info.dli_fbase, false};
  dl_iterate_phdr(
      [](dl_phdr_info* object, std::size_t, void* context) {
        auto* wanted = static_cast<Search*>(context);
        const void* base = nullptr;
        for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
          // The first loaded segment starts at the object's base, as dladdr reports it.
          if (object->dlpi_phdr[i].p_type == PT_LOAD && base == nullptr) {
            base =
                reinterpret_cast<const void*>(object->dlpi_addr + (object->dlpi_phdr[i].p_vaddr & ~ElfW(Addr){0xFFF}));
          }
        }
        if (base != wanted->base) return 0;
        for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
          if (object->dlpi_phdr[i].p_type == PT_TLS && object->dlpi_phdr[i].p_memsz != 0) wanted->found = true;
        }
        return 1;
      },
      &search);
  return search.found;
}

void MarkProcessEnding() { g_processEnding = true; }

__attribute__((constructor)) void WatchProcessEnd() { std::atexit(MarkProcessEnding); }

// A critical section as Windows keeps one: the owning thread and how often it
// entered, taken with one atomic exchange when no other thread holds it, so
// that an uncontended enter costs a few instructions; a waiting thread yields.
struct Section {
  std::atomic<pthread_t> owner{0};
  unsigned recursion = 0;
};
Section* SectionOf(CRITICAL_SECTION* section) { return std::launder(reinterpret_cast<Section*>(section->opaque)); }
static_assert(sizeof(Section) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(Section) <= alignof(CRITICAL_SECTION));

}  // namespace

namespace kvplatform {

std::atomic<bool> g_layerShared{false};

void LockLayer() { LayerLock().lock(); }

void UnlockLayer() { LayerLock().unlock(); }

}  // namespace kvplatform

extern "C" bool KvProcessIsEnding() { return g_processEnding; }

// exit() runs its handlers last registered first, and the one that unloads
// the shared objects still loaded was registered as main() was called: after
// this layer's own constructor, so that a module loaded later would be
// unloaded before the process were marked as ending. A module's first load
// after main() began registers the mark once more, to run before it.
extern "C" void KvWatchProcessEnd() {
  static std::atomic<bool> registered{false};
  if (!registered.exchange(true)) std::atexit(MarkProcessEnding);
}

extern "C" BOOL GetVersionExW(OSVERSIONINFOW* info) {
  ++g_versionQueries;
  if (info == nullptr || g_version.queryFails) return FALSE;
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) && info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
    return FALSE;
  }
  info->dwMajorVersion = g_version.major;
  info->dwMinorVersion = g_version.minor;
  info->dwPlatformId = g_version.platformId;
  info->dwBuildNumber = g_version.build;
  return TRUE;
}

// The thread's code page is taken as ISO 8859-1: every byte is the code unit
// of the same value. The module converts only ASCII constants.
extern "C" int MultiByteToWideChar(UINT /*codePage*/, DWORD /*flags*/, LPCSTR text, int textLength, LPWSTR wide,
                                   int wideLength) {
  if (text == nullptr) return 0;
  int length = textLength;
  if (length < 0) {
    length = 0;
    while (text[length] != '\0') ++length;
    ++length;  // the terminator is converted too
  }
  if (wideLength == 0) return length;
  if (wide == nullptr || wideLength < length) return 0;
  if (g_shortenAt != 0 && --g_shortenAt == 0) --length;
  for (int i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return length;
}

extern "C" BOOL DisableThreadLibraryCalls(HMODULE module) {
  if (module == nullptr || HasThreadLocalStorage(module)) return FALSE;
  kvplatform::LayerGuard guard;
  ++DisabledModules()[module];
  return TRUE;
}

extern "C" BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD /*spinCount*/) {
  new (section->opaque) Section;
  return TRUE;
}
extern "C" void EnterCriticalSection(CRITICAL_SECTION* section) {
  Section& held = *SectionOf(section);
  const pthread_t self = pthread_self();
  if (held.owner.load(std::memory_order_relaxed) == self) {
    ++held.recursion;
    return;
  }
  pthread_t free = 0;
  while (!held.owner.compare_exchange_weak(free, self, std::memory_order_acquire, std::memory_order_relaxed)) {
    free = 0;
    sched_yield();
  }
  held.recursion = 1;
}
extern "C" void LeaveCriticalSection(CRITICAL_SECTION* section) {
  Section& held = *SectionOf(section);
  if (--held.recursion == 0) held.owner.store(0, std::memory_order_release);
}
extern "C" void DeleteCriticalSection(CRITICAL_SECTION* section) { SectionOf(section)->~Section(); }

extern "C" LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, /*weak=*/false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
extern "C" LONG InterlockedExchange(volatile LONG* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
extern "C" void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  const timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

namespace kvplatform {

void SetWindowsVersion(const WindowsVersion& version) { g_version = version; }
WindowsVersion GetWindowsVersion() { return g_version; }
unsigned VersionQueries() { return g_versionQueries; }
void ShortenConversion(unsigned nth) { g_shortenAt = nth; }
unsigned ThreadNotificationsDisabled(HMODULE module) {
  LayerGuard guard;
  auto it = DisabledModules().find(module);
  return it == DisabledModules().end() ? 0 : it->second;
}
void ShareAcrossThreads() { g_layerShared.store(true, std::memory_order_release); }

}  // namespace kvplatform

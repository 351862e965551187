/* The module's load configuration. The loader reads it before the entry
 * point runs: it replaces the stack guard's default value with a random one,
 * and takes the table of functions that an indirect call may reach, which
 * the linker fills in. Written in C so that every address below is a
 * constant that the linker relocates, with no initialisation code to run. */
#include <windows.h>

#include "Frame/StackGuard.h"

/* Checks an indirect call's target. Until a loader that enforces the guard
 * replaces the pointer below with its own check, every target passes. */
static void __fastcall CheckIndirectCallTarget(uintptr_t target) { (void)target; }

/* Read-only: an attacker who can write memory must not be able to turn the
 * check off. A loader that enforces the guard makes the page writable for
 * the moment it stores its own check. */
void(__fastcall* const __guard_check_icall_fptr)(uintptr_t) = CheckIndirectCallTarget;

/* Provided by the linker from the compiler's records of address-taken
 * functions. */
extern const void* const __guard_fids_table[];
extern const char __guard_fids_count[];
extern const char __guard_flags[];

/* The 32-bit load configuration, as far as the control-flow guard's fields:
 * what every loader from Windows XP on reads, and the five fields that later
 * loaders take the guard from. */
struct LoadConfiguration {
  DWORD size;
  DWORD timeDateStamp;
  WORD majorVersion;
  WORD minorVersion;
  DWORD globalFlagsClear;
  DWORD globalFlagsSet;
  DWORD criticalSectionDefaultTimeout;
  DWORD deCommitFreeBlockThreshold;
  DWORD deCommitTotalFreeThreshold;
  const void* lockPrefixTable;
  DWORD maximumAllocationSize;
  DWORD virtualMemoryThreshold;
  DWORD processHeapFlags;
  DWORD processAffinityMask;
  WORD csdVersion;
  WORD dependentLoadFlags;
  const void* editList;
  uintptr_t* securityCookie;
  const void* exceptionHandlerTable;
  DWORD exceptionHandlerCount;
  const void* guardCheckFunctionPointer;
  const void* guardDispatchFunctionPointer;
  const void* guardFunctionTable;
  const void* guardFunctionCount;
  const void* guardFlags;
};

_Static_assert(sizeof(struct LoadConfiguration) == 0x5C, "the load configuration through GuardFlags is 92 bytes");

/* No exception handler table: the module sets up no exception frame, and
 * the image says so (NO_SEH). */
const struct LoadConfiguration _load_config_used = {
    .size = sizeof(struct LoadConfiguration),
    .securityCookie = &__stack_chk_guard,
    .guardCheckFunctionPointer = &__guard_check_icall_fptr,
    .guardFunctionTable = __guard_fids_table,
    .guardFunctionCount = __guard_fids_count,
    .guardFlags = __guard_flags,
};

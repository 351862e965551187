// The platform's behaviours that the module relies on, one row each: what the
// platform documents (in our words), what a call shows, and, where the native
// layer differs on purpose, what it shows instead and why. The same table
// runs against Windows (Wine in CI, a Windows runner in the Windows job) and
// against the native platform layer, so a change on either side names the
// row it breaks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Frame/Platform.h"
#include "Support/TestPlatform.h"
#include "kvplatform/Ignorable.h"
#include "setuphostsim/Module.h"

#if defined(_WIN32)
#include "Hardening/ProbeRun.h"
#else
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "kvplatform/Resources.h"

// The C library function that compiler-generated code calls when a stack cookie has changed.
// StackGuardEnd calls it directly, so no real overflow is needed, and the declaration has to be
// written out here.
extern "C" void __stack_chk_fail();
#endif

namespace {

// ---- Comparison: VarBstrCmp under the user's default locale, flags 0.

std::string Compared(const std::u16string& left, const std::u16string& right, bool leftAbsent = false) {
  // A null BSTR is passed as it is, which is not the same call as an allocated string of length 0.
  // The lengths below come from size(), so a NUL inside a text is part of the comparison and does
  // not end it.
  BSTR l = leftAbsent
               ? nullptr
               : SysAllocStringLen(reinterpret_cast<const OLECHAR*>(left.data()), static_cast<UINT>(left.size()));
  BSTR r = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(right.data()), static_cast<UINT>(right.size()));
  const HRESULT result = VarBstrCmp(l, r, LOCALE_USER_DEFAULT, /*flags=*/0);
  SysFreeString(l);
  SysFreeString(r);
  switch (result) {
    case VARCMP_LT:
      return "less";
    case VARCMP_EQ:
      return "equal";
    case VARCMP_GT:
      return "greater";
    default:
      // Any other result, such as an error code, keeps its number, so that a failing row shows it.
      return "result " + std::to_string(result);
  }
}

// Every UTF-16 code unit but the surrogates, between two letters: those the
// comparison passes over against the layer's list of them.
std::string IgnoredCodeUnitsAgainstTheList() {
  // Holds the reference "ab" for the whole loop. A code unit counts as ignored when "a", the unit
  // and "b" compare equal to it.
  BSTR plain = SysAllocString(reinterpret_cast<const OLECHAR*>(u"ab"));
  std::string differences;
  unsigned ignored = 0;
  for (unsigned code = 0; code < 0x10000; ++code) {
    // Leaves out the 2048 surrogates, so 63488 code units are compared. The
    // Comparison_SurrogatesWeighed row covers surrogates.
    if (code >= 0xD800 && code < 0xE000) continue;
    // The position between two letters matters for NUL: at the start of a text it makes the string
    // compare as less, as the Comparison_LeadingNul row shows, while in the middle it is passed
    // over.
    const char16_t text[] = {u'a', static_cast<char16_t>(code), u'b'};
    // The explicit length of 3 keeps the NUL of code 0 inside the string; a call that looks for
    // the end would cut the text to "a".
    BSTR value = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), 3);
    const bool equal = VarBstrCmp(value, plain, LOCALE_USER_DEFAULT, /*flags=*/0) == VARCMP_EQ;
    SysFreeString(value);
    ignored += equal ? 1 : 0;
    // The length limit only stops the listing of differences, so that a wholly different table
    // gives a readable message. The loop and the count go on to the end.
    if (equal != kvplatform::IgnorableInComparison(static_cast<char16_t>(code)) && differences.size() < 200) {
      char line[32];
      std::snprintf(line, sizeof line, " U+%04X(%s)", code, equal ? "ignored" : "weighed");
      differences += line;
    }
  }
  SysFreeString(plain);
  // The count is part of the result, so a change made to the list and the comparison alike still
  // shows: the row expects exactly 2605.
  return differences.empty() ? "as listed, " + std::to_string(ignored) + " ignored" : "differs:" + differences;
}

// ---- String loading: LoadStringW on the fixture's table (StringBlocks.rc).

// The fixture loaded for one load of a string. Natively it is unloaded
// again, so that the loader rows' child processes load it afresh.
class StringFixture {
 public:
#if defined(_WIN32)
  StringFixture() : instance_(LoadLibraryA(sim::Module::NextToProgram("StringBlockFixture.dll").c_str())) {}
  ~StringFixture() {
    if (instance_ != nullptr) FreeLibrary(instance_);
  }
#else
  StringFixture()
      : object_(dlopen(sim::Module::NextToProgram("StringBlockFixture.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {
    // The native module's resources are reached through an exported symbol, whose address serves
    // as the instance handle. It points into the loaded object, so it is valid only until dlclose.
    if (object_ != nullptr) instance_ = static_cast<HINSTANCE>(dlsym(object_, "kModuleResources"));
  }
  ~StringFixture() {
    if (object_ != nullptr) dlclose(object_);
  }
#endif
  // A copy would release the same load a second time.
  StringFixture(const StringFixture&) = delete;
  StringFixture& operator=(const StringFixture&) = delete;
  HINSTANCE instance() const { return instance_; }

 private:
#if !defined(_WIN32)
  void* object_ = nullptr;
#endif
  HINSTANCE instance_ = nullptr;
};

// The count LoadStringW returns and the text it leaves in a buffer that was
// filled with 'x' first.
std::string Loaded(UINT id, int bufferMax = 261) {
  WCHAR buffer[261];
  for (WCHAR& c : buffer) c = u'x';
  const StringFixture fixture;
  if (fixture.instance() == nullptr) return "the fixture does not load";
  const int count = LoadStringW(fixture.instance(), id, buffer, bufferMax);
  std::string text;
  // Stops at the NUL or at the first fill character, so a buffer that was never written reads as
  // empty text. For the same reason a fixture string containing an "x" would be shown cut short.
  // With id 101 and a bufferMax of 6 the result is 5 "block".
  for (int i = 0; i < bufferMax && buffer[i] != 0 && buffer[i] != u'x'; ++i)
    text.push_back(static_cast<char>(buffer[i]));
  return std::to_string(count) + " \"" + text + "\"";
}

// ---- Registry: RegOpenKeyExW below HKEY_LOCAL_MACHINE, then RegCloseKey.

const std::u16string kKey = u"Software\\Kelvorin\\PlatformBehaviour";

// Gives the status alone for a failed open, such as "2", and adds the close's status for one that
// succeeded, as in "0, closed 0". Only a key that was opened is closed.
std::string Opened(REGSAM access) {
  HKEY key = nullptr;
  const LSTATUS status =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kKey.c_str()), /*options=*/0, access, &key);
  std::string result = std::to_string(status);
  if (status == ERROR_SUCCESS) result += ", closed " + std::to_string(RegCloseKey(key));
  return result;
}

std::string OpenedAs(testplatform::KeyState state, REGSAM access) {
  testplatform::SetProductKey(kKey, state);
  std::string result = Opened(access);
  // The key is taken away again before returning, because Registry_AbsentKey and the view rows
  // count on not finding one left over from another row.
  testplatform::ClearProductKeys();
  return result;
}

// The key in one view only, opened without a view flag and with each flag.
std::string OpenedInViews(testplatform::RegistryView view) {
  if (!testplatform::HasRegistryViews()) return "no registry views here";
  // The key exists in this one view while the three opens run, so each status tells which view
  // that open went to. It is removed from the same view afterwards.
  testplatform::SetProductKeyInView(kKey, view, /*present=*/true);
  const std::string result = "no flag " + Opened(KEY_READ) + "; 32-bit view " + Opened(KEY_READ | KEY_WOW64_32KEY) +
                             "; 64-bit view " + Opened(KEY_READ | KEY_WOW64_64KEY);
  testplatform::SetProductKeyInView(kKey, view, /*present=*/false);
  return result;
}

// ---- Version: GetVersionExW.

std::string Version(DWORD size) {
  // The extended record starts with the same fields as the plain one, so one variable serves both
  // accepted sizes and the cast below is enough to pass it.
  OSVERSIONINFOEXW info = {};
  // The call judges the record by this field, not by the variable's real size. That lets a row
  // pass the 4 bytes of a DWORD and see the refusal.
  info.dwOSVersionInfoSize = size;
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return "FALSE";
  return "TRUE, platform " + std::to_string(info.dwPlatformId) + ", " + std::to_string(info.dwMajorVersion) + "." +
         std::to_string(info.dwMinorVersion);
}

// ---- Code-page conversion: MultiByteToWideChar with the thread's code page.

std::string Converted(const char* text, int wideLength) {
  // Zeroed so that units the call does not write print as 0000. wideLength may be at most 16.
  WCHAR wide[16] = {};
  // A text length of -1 takes the terminating NUL along: "KVDrivers" has nine letters and measures
  // 10, so a wideLength of 9 is one too small. A wideLength of 0 asks for the size only and passes
  // no buffer.
  const int count = MultiByteToWideChar(CP_THREAD_ACP, /*flags=*/0, text, /*textLength=*/-1,
                                        wideLength == 0 ? nullptr : wide, wideLength);
  std::string result = std::to_string(count);
  // A measuring call returns a count but writes nothing, so its units are not printed. "KV" into 3
  // units gives "3 004B 0056 0000".
  for (int i = 0; i < count && wideLength != 0; ++i) {
    char unit[8];
    std::snprintf(unit, sizeof unit, " %04X", static_cast<unsigned>(wide[i]));
    result += unit;
  }
  return result;
}

// ---- Thread notifications: DisableThreadLibraryCalls on a loaded module.

std::string NotificationsTurnedOff(const std::string& name, const char* instanceSymbol) {
#if defined(_WIN32)
  (void)instanceSymbol;
  // The module has to stay loaded during the call, so it is released only after the result is
  // taken. A failed load is returned as text, which makes the row fail with the reason.
  HMODULE module = LoadLibraryA(sim::Module::NextToProgram(name + ".dll").c_str());
  if (module == nullptr) return "cannot load " + name;
  const BOOL result = DisableThreadLibraryCalls(module);
  FreeLibrary(module);
#else
  void* object = dlopen(sim::Module::NextToProgram(name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (object == nullptr) return dlerror();
  // Natively the module handle is the address of a symbol the object exports, and the two fixtures
  // name theirs differently, hence the instanceSymbol parameter.
  const BOOL result = DisableThreadLibraryCalls(static_cast<HMODULE>(dlsym(object, instanceSymbol)));
  dlclose(object);
#endif
  return result ? "TRUE" : "FALSE";
}

// ---- Loader notifications: what a process detach is given, in a process of
// its own: the module unloaded (FreeLibrary), or the process ending with it.

std::string DetachReserved(bool unload) {
#if defined(_WIN32)
  // The helper program has the detach happen in its own process, because this one must outlive it
  // to read the report.
  const probe::Run run = probe::RunBeside("ExitProbe.exe", unload ? "unload" : "");
  const std::string::size_type at = run.output.find("reserved=");
  if (at == std::string::npos) return "no detach seen, status " + std::to_string(run.exitCode) + ": " + run.output;
  // Keeps the part from "reserved=" up to the next comma, or the rest of the output if there is
  // none.
  return run.output.substr(at, run.output.find(',', at) - at);
#else
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  // Output still buffered at the fork would exist in both processes, and the child's exit would
  // then write its copy into the pipe.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    // Set in the child alone and before the load, so it is in place whenever the fixture looks for
    // it and the parent's environment stays as it was.
    setenv("KV_REPORT_DETACH", "1", 1);
    void* object = dlopen(sim::Module::NextToProgram("StringBlockFixture.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (object != nullptr && unload) dlclose(object);
    // std::exit and not _exit, because the finalisers of loaded objects run only on a normal exit.
    // Without an unload, that is the moment the fixture sees its detach.
    std::exit(object != nullptr ? 0 : 2);
  }
  // As long as the parent held a write end of its own, the read below would never reach the end of
  // the output.
  close(pipeEnds[1]);
  std::string output;
  char buffer[256];
  // Reads to the end before waiting for the child. The other way round, a child that filled the
  // pipe would block in its write while the parent waited for it.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  const std::string::size_type at = output.find("reserved=");
  if (at == std::string::npos) return "no detach seen: " + output;
  return output.substr(at, output.find('\n', at) - at);
#endif
}

// ---- The stack guard's end: a failed cookie check, in a process of its own.

std::string StackGuardEnd(bool fastFail) {
#if defined(_WIN32)
  // Called before the probe starts, since the probe is meant to crash.
  probe::NoDebuggerOnCrash();
  const probe::Run run = probe::RunBeside(
      "GuardProbe.exe", fastFail ? "GuardFixture.dll overflow" : "GuardFixture.dll overflow-without-fast-fail");
  char status[32];
  std::snprintf(status, sizeof status, "status 0x%08lx", static_cast<unsigned long>(run.exitCode));
  std::string result = status;
  // A TerminateProcess line in the probe's output is added to the status. Both ways of ending give
  // 0xc0000409, so this text is what tells the two rows apart.
  const std::string::size_type call = run.output.find("TerminateProcess ");
  if (call != std::string::npos)
    result += ", " + run.output.substr(call, run.output.find_first_of("\r\n", call) - call);
  return result;
#else
  (void)fastFail;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Expected not to return. If it did, the exit below would end the child at once and the row
    // would show "exit 3".
    __stack_chk_fail();
    _exit(3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Natively both rows come here and expect SIGABRT, as fastFail makes no difference. Another
  // signal is given by its number.
  if (WIFSIGNALED(status))
    return WTERMSIG(status) == SIGABRT ? "SIGABRT" : "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
#endif
}

// One row of the table. observe runs the calls and puts what they show into text, which must equal
// expected to the letter, so changing the wording of a helper means changing its rows too.
struct Behaviour {
  const char* name;
  // The platform's contract, as its documentation gives it.
  const char* documented;
  // A plain function pointer: the rows' lambdas convert to it only because they capture nothing.
  // They run when their test runs, not when the table is built.
  std::string (*observe)();
  std::string expected;
  // Natively, where the layer differs on purpose: what it shows, and why.
  const char* native = nullptr;
  // Must be given wherever native is, because the test records it as a property for those rows.
  const char* why = nullptr;
};

void PrintTo(const Behaviour& row, std::ostream* out) { *out << row.name; }

constexpr REGSAM kAllAccess = KEY_ALL_ACCESS;

// Each name becomes part of a test's name, so it must be unique and made of letters, digits and
// underscores. The text {version} in an expected value is filled in by the test when it runs.
const Behaviour kBehaviours[] = {
    // Comparison.
    {"Comparison_SameText", "VarBstrCmp returns VARCMP_EQ for two strings the locale's sort rules hold equal",
     [] { return Compared(u"install", u"install"); }, "equal"},
    {"Comparison_LetterCaseCounts", "without NORM_IGNORECASE in the flags, letter case is a difference",
     []() -> std::string { return Compared(u"True", u"true") == "equal" ? "equal" : "different"; }, "different"},
    {"Comparison_AbsentIsEmpty", "a NULL string compares as the empty string",
     [] { return Compared(u"", u"", /*leftAbsent=*/true); }, "equal"},
    {"Comparison_SoftHyphenIgnored",
     "a linguistic comparison skips characters that carry no sort weight, such as the soft hyphen",
     [] { return Compared(u"tr\u00ADue", u"true"); }, "equal"},
    {"Comparison_ByteOrderMarkIgnored", "the zero-width no-break space (U+FEFF) carries no sort weight",
     [] { return Compared(u"\uFEFF0", u"0"); }, "equal"},
    {"Comparison_TrailingSoftHyphenIgnored", "weightless characters count nowhere in the text, at its end neither",
     [] { return Compared(u"0\u00AD", u"0"); }, "equal"},
    {"Comparison_EmbeddedNulIgnored", "a string's length is its prefix, and NUL carries no sort weight",
     [] { return Compared(std::u16string(u"bl\0ah", 5), u"blah"); }, "equal"},
    {"Comparison_LeadingNul",
     "a string that starts with NUL is not empty, equals no string that does not, and comes before each of them",
     [] {
       // The lengths 5 and 6 are needed because a string built from the literal alone would end at
       // its leading NUL and be empty. The last comparison differs from the second in having a
       // leading NUL on both sides, which makes the rest of the text count.
       const std::u16string led(u"\0true", 5);
       return Compared(led, u"") + ", " + Compared(led, u"true") + ", " + Compared(led, u"\u00AD") + ", " +
              Compared(led, std::u16string(u"\0tr\u00ADue", 6));
     },
     "greater, less, less, equal"},
    {"Comparison_WeightlessAloneIsNotEmpty",
     "the empty string equals only the empty string: a string of weightless characters is greater",
     [] { return Compared(u"\u00AD", u""); }, "greater"},
    {"Comparison_SurrogatesWeighed", "a surrogate, paired or not, has a weight",
     [] { return Compared(u"tr\xD800ue", u"true") + ", " + Compared(u"tr\U0001F600ue", u"true"); }, "greater, greater"},
    {"Comparison_EveryIgnoredCodeUnit",
     "which characters have no weight is the sort tables' choice: Wine's are listed in facts/kvplatform/Ignorable.h",
     [] {
#if defined(_WIN32)
       // On Windows itself the list does not apply. The test recognises this exact text and skips
       // the row, so the two have to stay the same.
       if (!probe::UnderWine()) return std::string("Windows' own tables");
#endif
       return IgnoredCodeUnitsAgainstTheList();
     },
     "as listed, 2605 ignored"},

    // String loading.
    {"Strings_OwnLanguageBlock", "LoadStringW finds the block of 16 strings in the thread's language",
     [] { return Loaded(101); }, "32 \"block 6, English (United States)\""},
    {"Strings_NoFallbackWithinABlock",
     "a string that the chosen block lacks is not found: the language is chosen per block, not per string",
     [] { return Loaded(102); }, "0 \"\""},
    {"Strings_BlockOfThePrimaryLanguage",
     "a block that the thread's language lacks is taken from its primary language (neutral sublanguage)",
     [] { return Loaded(112); }, "16 \"block 7, English\""},
    {"Strings_AbsentBlock", "a string in no block of the module gives 0", [] { return Loaded(200); }, "0 \"\""},
    {"Strings_CutAndTerminated", "at most bufferMax - 1 characters are copied, then a NUL",
     [] { return Loaded(101, 6); }, "5 \"block\""},

    // Registry.
    {"Registry_AbsentKey", "RegOpenKeyExW returns ERROR_FILE_NOT_FOUND for a key that does not exist",
     [] { return Opened(KEY_READ); }, "2"},
    {"Registry_EmptyKeyOpens", "a key opens whatever values it holds, none included; RegCloseKey returns 0",
     [] { return OpenedAs(testplatform::KeyState::kPresent, KEY_READ); }, "0, closed 0"},
    {"Registry_AccessRefused", "a key whose security refuses the access gives ERROR_ACCESS_DENIED",
     [] { return OpenedAs(testplatform::KeyState::kAccessDenied, KEY_READ); }, "5"},
    {"Registry_ReadOnlyKey", "the access asked for is checked whole: a key that grants KEY_READ alone refuses more",
     [] {
       // Sets up the same read-only key afresh for each open, so the two results differ only by
       // the access asked for: the first succeeds, and the second gets 5 for wanting more than
       // KEY_READ.
       return OpenedAs(testplatform::KeyState::kReadOnly, KEY_READ) + "; " +
              OpenedAs(testplatform::KeyState::kReadOnly, kAllAccess);
     },
     "0, closed 0; 5"},
    {"Registry_ThirtyTwoBitView",
     "a 32-bit program on 64-bit Windows opens the 32-bit view unless it asks for KEY_WOW64_64KEY",
     [] { return OpenedInViews(testplatform::RegistryView::k32Bit); },
     "no flag 0, closed 0; 32-bit view 0, closed 0; 64-bit view 2"},
    {"Registry_SixtyFourBitView", "a key that only the 64-bit view holds is found only with KEY_WOW64_64KEY",
     [] { return OpenedInViews(testplatform::RegistryView::k64Bit); },
     "no flag 2; 32-bit view 2; 64-bit view 0, closed 0"},

    // Version.
    {"Version_WithoutManifest",
     "GetVersionExW tells a program whose manifest names no later Windows that it runs on 6.2 (build 9200), on "
     "Windows 8.1 and later",
     [] { return Version(sizeof(OSVERSIONINFOW)); }, "TRUE, platform 2, {version}"},
    {"Version_ExtendedRecord", "the extended record is accepted as well",
     [] { return Version(sizeof(OSVERSIONINFOEXW)); }, "TRUE, platform 2, {version}"},
    {"Version_UnknownSize", "a record of any other size is refused", [] { return Version(sizeof(DWORD)); }, "FALSE"},

    // Code-page conversion.
    {"Conversion_Measures", "with no buffer, MultiByteToWideChar returns the size needed, the NUL included (-1)",
     [] { return Converted("KVDrivers", 0); }, "10"},
    {"Conversion_Converts", "into a buffer that is large enough, the text and its NUL",
     [] { return Converted("KV", 3); }, "3 004B 0056 0000"},
    {"Conversion_BufferTooSmall", "into a buffer too small for the whole text, nothing: 0",
     [] { return Converted("KVDrivers", 9); }, "0"},
    {"Conversion_ByteAboveAscii", "each byte is read in the thread's code page (Windows-1252 for English)",
     [] { return Converted("\x80", 2); }, "2 20AC 0000", "2 0080 0000",
     "the layer reads every byte as ISO 8859-1; the module converts only ASCII constants"},

    // Loader and thread notifications.
    {"Notifications_TurnedOffWithoutTls", "DisableThreadLibraryCalls succeeds for a DLL without a TLS directory",
     [] { return NotificationsTurnedOff("StringBlockFixture", "kModuleResources"); }, "TRUE"},
    {"Notifications_RefusedWithTls", "and fails for one with a TLS directory, whose threads need the notifications",
     [] { return NotificationsTurnedOff("ThreadDataFixture", "kFixtureInstance"); }, "FALSE"},

    {"Loader_UnloadDetach", "FreeLibrary's process detach is given a null reserved: the module frees what it keeps",
     [] { return DetachReserved(/*unload=*/true); }, "reserved=null"},
    {"Loader_ProcessEndDetach",
     "the detach of a process that ends is given a non-null reserved: other DLLs may be gone, nothing is freed",
     [] { return DetachReserved(/*unload=*/false); }, "reserved=non-null"},

    // The stack guard's end.
    {"StackGuard_FastFail",
     "where the fast-fail interrupt is present (Windows 8 on), a failed cookie ends the process at once with "
     "STATUS_STACK_BUFFER_OVERRUN, no handler run",
     [] { return StackGuardEnd(/*fastFail=*/true); }, "status 0xc0000409", "SIGABRT",
     "the native module's stack guard is the C library's, which aborts"},
    {"StackGuard_TerminateProcess",
     "without it (Windows 7 and earlier), the module ends itself with TerminateProcess and the same status",
     [] { return StackGuardEnd(/*fastFail=*/false); }, "status 0xc0000409, TerminateProcess 0xc0000409", "SIGABRT",
     "the native module's stack guard is the C library's, which aborts"},
};

class PlatformBehaviour : public ::testing::TestWithParam<Behaviour> {};

// The Windows version of the run: the one it asked for (KV_EXPECT_WINDOWS,
// from a compatibility layer or Wine's per-program setting), else what a
// process without a manifest is told; empty under Wine without one, whose
// prefix chooses.
std::string VersionOfTheRun() {
  if (const char* expected = std::getenv("KV_EXPECT_WINDOWS")) return expected;
#if defined(_WIN32)
  if (probe::UnderWine()) return "";
#endif
  return "6.2";
}

TEST_P(PlatformBehaviour, IsAsDocumented) {
  const Behaviour& row = GetParam();
#if defined(_WIN32)
  std::string expected = row.expected;
#else
  // A row without a native value has to behave here as it does on Windows. A deliberate difference
  // is also recorded with its reason, so it shows in the test report even when the row passes.
  std::string expected = row.native != nullptr ? row.native : row.expected;
  if (row.native != nullptr) RecordProperty("differs", row.why);
#endif
  const std::string::size_type version = expected.find("{version}");
  if (version != std::string::npos) {
    const std::string run = VersionOfTheRun();
    // The skip comes before observe(), so such a row makes no platform call.
    if (run.empty()) GTEST_SKIP() << "under Wine the version is the prefix's: the windows-version runs pin each";
    // 9 is the length of "{version}". With a run on 6.2, "TRUE, platform 2, {version}" becomes
    // "TRUE, platform 2, 6.2".
    expected.replace(version, 9, run);
  }
  const std::string observed = row.observe();
  if (observed == "Windows' own tables")
    GTEST_SKIP() << "Windows' sort tables may ignore other code points than Wine's";
  // A failure prints the documented contract beside both values, so the reader sees which rule no
  // longer holds.
  EXPECT_EQ(observed, expected) << row.documented;
}

INSTANTIATE_TEST_SUITE_P(Platform, PlatformBehaviour, ::testing::ValuesIn(kBehaviours),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

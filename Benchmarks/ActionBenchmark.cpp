// The instructions one call of an action costs through a small host, next to
// its floor: a routine written by hand for the same setup that makes the same
// host calls with the same host strings, allocates the constant of each
// comparison as a host string and compares with the platform's equality, asks
// for the Windows version and opens the same registry keys, and does nothing
// else. The ratio of the two is what the module adds.
//
// Under callgrind (scripts/bench.sh) each measured stretch is collected alone
// and dumped under its name; `--report FILE...` reads the dumps and prints the
// table. Run directly, the program checks each floor against its action, call
// by call, and exits.
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kvplatform/Control.h"
#include "setuphostsim/Actions.h"
#include "setuphostsim/FeatureNames.h"
#include "setuphostsim/Features.h"
#include "setuphostsim/Host.h"
#include "setuphostsim/Module.h"
#include "setuphostsim/Products.h"

namespace {

using Text = std::u16string;
using TextView = std::u16string_view;
using namespace std::literals;

TextView View(BSTR text) { return text == nullptr ? TextView() : TextView(text, SysStringLen(text)); }

// One host call, or one of the platform's queries that the rules need.
struct Call {
  enum Operation {
    kQuery,
    kAddRef,
    kRelease,
    kGetProperty,
    kGetValue,
    kSetProperty,
    kWriteLog,
    kShowDialog,
    kShowMessage,
    kOpenKey,
  };
  Operation operation;
  bool basic;               // on HostApiBasic
  std::vector<Text> texts;  // its string arguments
  LONG style;
  bool operator==(const Call& other) const {
    return operation == other.operation && basic == other.basic && texts == other.texts && style == other.style;
  }
};
using Script = std::vector<Call>;

// A host that answers from a property store and does as little as it can.
class BenchHost : public sim::Host {
 public:
  std::map<Text, Text, std::less<>> properties;
  std::map<Text, Text, std::less<>> values;
  Script* recording = nullptr;

 private:
  // Takes down a call while recording; the arguments are copied only then.
  template <typename... Texts>
  void Record(Call::Operation operation, bool basic, LONG style, Texts... texts) {
    if (recording != nullptr) recording->push_back({operation, basic, {Text(View(texts))...}, style});
  }
  static BSTR Answer(const std::map<Text, Text, std::less<>>& from, BSTR name) {
    auto found = from.find(View(name));
    if (found == from.end()) return nullptr;
    return SysAllocStringLen(found->second.data(), static_cast<UINT>(found->second.size()));
  }

  HRESULT QueryInterface(sim::Interface, const IID* iid, void** result) override {
    const bool basic = *iid == kHostApiBasicId;
    Record(Call::kQuery, basic, 0);
    *result = basic ? static_cast<void*>(this->basic()) : static_cast<void*>(api());
    return S_OK;
  }
  ULONG AddRef(sim::Interface through) override {
    if (through == sim::Interface::kHostObject) return 1;
    Record(Call::kAddRef, through == sim::Interface::kHostApiBasic, 0);
    return 2;
  }
  ULONG Release(sim::Interface through) override {
    if (through == sim::Interface::kHostObject) return 1;
    Record(Call::kRelease, through == sim::Interface::kHostApiBasic, 0);
    return 1;
  }
  HRESULT WriteLog(sim::Interface through, BSTR text) override {
    Record(Call::kWriteLog, through == sim::Interface::kHostApiBasic, 0, text);
    return S_OK;
  }
  HRESULT GetProperty(BSTR name, BSTR* value) override {
    Record(Call::kGetProperty, false, 0, name);
    *value = Answer(properties, name);
    return S_OK;
  }
  HRESULT GetValue(BSTR name, BSTR* value) override {
    Record(Call::kGetValue, true, 0, name);
    *value = Answer(values, name);
    return S_OK;
  }
  HRESULT SetProperty(BSTR name, BSTR value) override {
    Record(Call::kSetProperty, false, 0, name, value);
    auto found = properties.find(View(name));
    if (found == properties.end()) {
      properties.emplace(Text(View(name)), Text(View(value)));
    } else {
      found->second.assign(View(value));
    }
    return S_OK;
  }
  HRESULT ShowDialog(BSTR name, LONG* result) override {
    Record(Call::kShowDialog, false, 0, name);
    *result = 1;
    return S_OK;
  }
  HRESULT ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) override {
    Record(Call::kShowMessage, false, style, text, caption);
    *answer = 1;
    return S_OK;
  }
};

// The floor's means: every host string made with its known length, freed
// right after the call; nothing kept, nothing scanned.
class Floor {
 public:
  explicit Floor(HostObject* object) : object_(object) {}

  void QueryApi() { object_->vtbl->QueryInterface(object_, &kHostApiId, reinterpret_cast<void**>(&api_)); }
  void QueryBasic() { object_->vtbl->QueryInterface(object_, &kHostApiBasicId, reinterpret_cast<void**>(&basic_)); }
  void AddRef() { api_->vtbl->AddRef(api_); }
  void Release() { api_->vtbl->Release(api_); }
  void ReleaseBasic() { basic_->vtbl->Release(basic_); }

  // The value received; the caller frees it.
  BSTR Get(TextView name) {
    BSTR hostName = Make(name);
    BSTR value = nullptr;
    api_->vtbl->GetProperty(api_, hostName, &value);
    SysFreeString(hostName);
    return value;
  }
  BSTR GetValue(TextView name) {
    BSTR hostName = Make(name);
    BSTR value = nullptr;
    basic_->vtbl->GetValue(basic_, hostName, &value);
    SysFreeString(hostName);
    return value;
  }
  void Set(TextView name, TextView value) {
    BSTR hostName = Make(name);
    BSTR hostValue = Make(value);
    api_->vtbl->SetProperty(api_, hostName, hostValue);
    SysFreeString(hostValue);
    SysFreeString(hostName);
  }
  void Log(TextView text) {
    BSTR line = Make(text);
    api_->vtbl->WriteLog(api_, line);
    SysFreeString(line);
  }
  // "<name> = '<value>'", built in the host string itself.
  void LogRead(TextView name, BSTR value) {
    const TextView got = View(value);
    BSTR line = SysAllocStringLen(nullptr, static_cast<UINT>(name.size() + 5 + got.size()));
    WCHAR* out = Copy(line, name);
    out = Copy(out, u" = '"sv);
    out = Copy(out, got);
    Copy(out, u"'"sv);
    api_->vtbl->WriteLog(api_, line);
    SysFreeString(line);
  }
  // The sample line of the two values received, built in the host string itself.
  void LogParameters(BSTR first, BSTR second) {
    const TextView parts[] = {u"KVSuiteExt_Validate: Param1: '"sv, View(first), u"', Param2: '"sv, View(second),
                              u"'"sv};
    std::size_t length = 0;
    for (const TextView part : parts) length += part.size();
    BSTR line = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    WCHAR* out = line;
    for (const TextView part : parts) out = Copy(out, part);
    basic_->vtbl->WriteLog(basic_, line);
    SysFreeString(line);
  }
  // The equality rule: the constant as a host string, the platform's comparison.
  bool Is(BSTR value, TextView constant) {
    BSTR right = Make(constant);
    const bool equal = VarBstrCmp(value, right, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
    SysFreeString(right);
    return equal;
  }
  // Reads, compares and frees.
  bool GetIs(TextView name, TextView constant) {
    BSTR value = Get(name);
    const bool equal = Is(value, constant);
    SysFreeString(value);
    return equal;
  }
  static bool Opens(const WCHAR* subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  static bool IsXp() {
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
    return version.dwMajorVersion == 5 && version.dwMinorVersion == 1;
  }

 private:
  static BSTR Make(TextView text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }
  static WCHAR* Copy(WCHAR* out, TextView text) {
    std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
    return out + text.size();
  }

  HostObject* object_;
  HostApi* api_ = nullptr;
  HostApiBasic* basic_ = nullptr;
};

// A feature's properties as the floors pass them to the host, named once from
// the simulator's list before anything is counted.
struct FeatureNames {
  Text actionState, installState, checkbox;
};

const std::vector<FeatureNames>& AllFeatures() {
  static const std::vector<FeatureNames> names = [] {
    std::vector<FeatureNames> all;
    for (const sim::FeatureRow& row : sim::kFeatures) {
      const Text id(row.id, row.id + std::strlen(row.id));
      all.push_back({sim::ActionStateOf(id), sim::InstallStateOf(id), sim::CheckboxOf(id)});
    }
    return all;
  }();
  return names;
}

const FeatureNames& Feature(std::string_view id) {
  for (std::size_t i = 0; i < sim::kFeatureCount; ++i) {
    if (id == sim::kFeatures[i].id) return AllFeatures()[i];
  }
  std::fprintf(stderr, "KVSuiteExtBench: %.*s is not among the simulator's features\n", static_cast<int>(id.size()),
               id.data());
  std::exit(1);
}

std::vector<const FeatureNames*> InOrder(std::initializer_list<std::string_view> ids) {
  std::vector<const FeatureNames*> features;
  for (const std::string_view id : ids) features.push_back(&Feature(id));
  return features;
}

std::vector<const FeatureNames*> OnPage(std::string_view page) {
  std::vector<const FeatureNames*> features;
  for (const sim::FeatureRow& row : sim::kFeatures) {
    if (page == row.page) features.push_back(&Feature(row.id));
  }
  return features;
}

const FeatureNames& kTavroWS = Feature("TavroWS");
const FeatureNames& kTavroKiosk = Feature("TavroKiosk");
const FeatureNames& kCardReaders = Feature("CardReaders");
const FeatureNames& kAdminTool = Feature("TavroAdminTool");
// The client features in the feature table's order, and in the summaries'.
const std::vector<const FeatureNames*> kClientOrder = OnPage("client");
const std::vector<const FeatureNames*> kSummaryOrder =
    InOrder({"TavroWS", "TavroKiosk", "ValidityNonSecure", "ValiditySecure", "ValiditySecure2", "CardReaders",
             "CardReadersXP", "Felica"});

// The floors, one per action and setup: the same calls as the module's for
// that setup, in a straight line.
void FloorValidateClientFeaturesXpInstalled(Floor& f) {
  f.QueryApi();
  if (Floor::IsXp()) f.Set(u"XP"sv, u"1"sv);
  for (const FeatureNames* feature : kClientOrder) {
    BSTR state = f.Get(feature->installState);
    f.LogRead(feature->installState, state);
    f.Is(state, u"0"sv);
    SysFreeString(state);
    f.Set(feature->checkbox, u"true"sv);
  }
  f.Release();
}

void FloorValidateClientFeaturesNothingInstalled(Floor& f) {
  f.QueryApi();
  Floor::IsXp();
  for (const FeatureNames* feature : kClientOrder) {
    BSTR state = f.Get(feature->installState);
    f.LogRead(feature->installState, state);
    f.Is(state, u"0"sv);
    SysFreeString(state);
  }
  f.Release();
}

// A driver's or an edition's click read: the box, logged, and the install state.
void ReadClick(Floor& f, const FeatureNames& feature) {
  BSTR box = f.Get(feature.checkbox);
  f.LogRead(feature.checkbox, box);
  BSTR state = f.Get(feature.installState);
  f.Is(box, u"true"sv);
  f.Is(state, u"0"sv);
  SysFreeString(state);
  SysFreeString(box);
}

void FloorClickedCardReaders(Floor& f) {
  f.QueryApi();
  ReadClick(f, kCardReaders);
  f.Set(kCardReaders.actionState, u"install"sv);
  f.Release();
}

void FloorClickedTavroWSPasses(Floor& f) {
  f.QueryApi();
  ReadClick(f, kTavroWS);
  f.GetIs(kTavroKiosk.checkbox, u"true"sv);
  f.AddRef();
  Floor::Opens(sim::kKiosk.subKey);
  f.Release();
  f.Set(kTavroWS.actionState, u"install"sv);
  f.Release();
}

void FloorInitAdminFeaturesWorkstation(Floor& f) {
  f.QueryApi();
  f.AddRef();
  Floor::Opens(sim::kAdminTools.subKey);
  f.Release();
  f.AddRef();
  if (Floor::Opens(sim::kWorkstation.subKey)) f.Log(u"Tavro WS is installed"sv);
  f.Release();
  f.Set(kAdminTool.actionState, u"install"sv);
  f.Release();
}

void FloorInitSummaryEverything(Floor& f) {
  f.QueryApi();
  for (const FeatureNames* feature : kSummaryOrder) f.GetIs(feature->actionState, u"install"sv);
  f.Set(u"KVInstallSummary"sv,
        u"Tavro Halvane Workstation\n\nTavro Halvane Kiosk\n\nValidity FingerPro FDG-100, VFS201 Driver\n\n"
        u"Validity VFS451, VFS471 Driver\n\nValidity VFS491 Driver\n\nContactless/Proximity Cards Driver\n\n"
        u"Contactless/Proximity Cards Driver (XP only)\n\nFelica Driver\n\n"sv);
  f.Release();
}

void FloorInitSummaryFirstInstallation(Floor& f) {
  f.QueryApi();
  for (const FeatureNames* feature : kSummaryOrder) f.GetIs(feature->actionState, u"install"sv);
  f.Set(u"KVInstallSummary"sv, u"Tavro Halvane Workstation\n\nContactless/Proximity Cards Driver\n\n"sv);
  f.Release();
}

// One row of the maintenance summary: both values read, the request compared,
// the install state compared only for a request.
void MaintenanceRow(Floor& f, const FeatureNames& feature) {
  BSTR request = f.Get(feature.actionState);
  BSTR state = f.Get(feature.installState);
  if (f.Is(request, u"install"sv) || f.Is(request, u"remove"sv)) f.Is(state, u"0"sv);
  SysFreeString(state);
  SysFreeString(request);
}

void FloorInitMaintSummaryEverything(Floor& f) {
  f.QueryApi();
  for (const FeatureNames* feature : kSummaryOrder) MaintenanceRow(f, *feature);
  f.Set(u"KVInstallSummary"sv,
        u"Tavro Halvane Workstation (Install)\n\nTavro Halvane Kiosk (Remove)\n\n"
        u"Validity FingerPro FDG-100, VFS201 Driver (Install)\n\nValidity VFS451, VFS471 Driver (Install)\n\n"
        u"Validity VFS491 Driver (Install)\n\nContactless/Proximity Cards Driver (Install)\n\n"
        u"Contactless/Proximity Cards Driver (XP only) (Install)\n\nFelica Driver (Install)\n\n"sv);
  f.Release();
}

void FloorInitMaintSummaryOneRemoval(Floor& f) {
  f.QueryApi();
  for (const FeatureNames* feature : kSummaryOrder) MaintenanceRow(f, *feature);
  f.Set(u"KVInstallSummary"sv, u"Tavro Halvane Kiosk (Remove)\n\n"sv);
  f.Release();
}

void FloorValidateParameters(Floor& f) {
  f.QueryBasic();
  BSTR first = f.GetValue(u"Param1"sv);
  BSTR second = f.GetValue(u"Param2"sv);
  f.LogParameters(first, second);
  SysFreeString(second);
  SysFreeString(first);
  f.ReleaseBasic();
}

void FloorInitClientFeatures(Floor& f) {
  f.QueryApi();
  if (Floor::IsXp()) f.Set(u"XP"sv, u"1"sv);
  for (const FeatureNames* feature : kClientOrder) {
    if (feature != &kTavroWS) f.Set(feature->actionState, u""sv);
  }
  f.Release();
}

void FloorValidateTavroWSPasses(Floor& f) {
  f.QueryApi();
  BSTR request = f.Get(kTavroWS.actionState);
  f.LogRead(kTavroWS.actionState, request);
  f.Is(request, u"install"sv);
  SysFreeString(request);
  f.GetIs(kTavroKiosk.actionState, u"install"sv);
  f.AddRef();
  Floor::Opens(sim::kKiosk.subKey);
  f.Release();
  f.Release();
}

void FloorValidateTavroKioskNotRequested(Floor& f) {
  f.QueryApi();
  BSTR request = f.Get(kTavroKiosk.actionState);
  f.LogRead(kTavroKiosk.actionState, request);
  f.Is(request, u"install"sv);
  SysFreeString(request);
  f.Release();
}

void FloorFirstInstallation(Floor& f) {
  FloorInitClientFeatures(f);
  FloorClickedTavroWSPasses(f);
  FloorClickedCardReaders(f);
  FloorValidateTavroWSPasses(f);
  FloorValidateTavroKioskNotRequested(f);
  FloorValidateClientFeaturesNothingInstalled(f);
  FloorInitSummaryFirstInstallation(f);
}

// An action of the simulator's list, found in the module as the host finds it.
struct Entry {
  const sim::ActionRow* action;
  void* entry;
  HRESULT operator()(HostObject* host) const {
    VARIANT_BOOL verdict = VARIANT_FALSE;
    return sim::CallAction(*action, entry, host, &verdict);
  }
};

[[noreturn]] void Stop(const std::string& what) {
  std::fprintf(stderr, "KVSuiteExtBench: %s\n", what.c_str());
  std::exit(1);
}

sim::Module& TheModule() {
  static sim::Module module;
  return module;
}

Entry Load(const char* name) {
  const sim::ActionRow* action = sim::FindAction(name);
  if (action == nullptr) Stop(std::string(name) + " is not among the simulator's actions");
  void* entry = TheModule().Find(name);
  if (entry == nullptr) Stop(std::string(name) + " is not exported");
  return {action, entry};
}

void SetAll(BenchHost& host, const char16_t* property, const Text& value) {
  for (const FeatureNames* feature : kClientOrder) {
    const TextView name = property == u"installState"sv ? feature->installState : feature->actionState;
    host.properties[Text(name)] = value;
  }
}

struct Case {
  const char* name;
  std::vector<const char*> actions;  // called in this order, one iteration
  std::function<void(BenchHost&)> setup;
  void (*floor)(Floor&);
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"ValidateClientFeatures/XpAllInstalled",
       {"ValidateClientFeatures"},
       [](BenchHost& host) {
         kvplatform::SetWindowsVersion({VER_PLATFORM_WIN32_NT, 5, 1, false});
         SetAll(host, u"installState", u"1");
       },
       FloorValidateClientFeaturesXpInstalled},
      {"Clicked_CardReaders/TickedNotInstalled",
       {"Clicked_CardReaders"},
       [](BenchHost& host) {
         host.properties[u"CARDREADERS"] = u"true";
         host.properties[u"FEATURE[CardReaders].installState"] = u"0";
       },
       FloorClickedCardReaders},
      {"Clicked_TavroWS/TickedPasses",
       {"Clicked_TavroWS"},
       [](BenchHost& host) {
         host.properties[u"TAVROWS"] = u"true";
         host.properties[u"FEATURE[TavroWS].installState"] = u"0";
       },
       FloorClickedTavroWSPasses},
      {"InitAdminFeatures/WorkstationInstalled",
       {"InitAdminFeatures"},
       [](BenchHost&) { kvplatform::SetKey(sim::kWorkstation.subKey, kvplatform::KeyState::kPresent); },
       FloorInitAdminFeaturesWorkstation},
      {"InitSummary/EverythingRequested",
       {"InitSummary"},
       [](BenchHost& host) { SetAll(host, u"actionState", u"install"); },
       FloorInitSummaryEverything},
      {"InitMaintSummary/EverythingChanges",
       {"InitMaintSummary"},
       [](BenchHost& host) {
         SetAll(host, u"actionState", u"install");
         SetAll(host, u"installState", u"0");
         host.properties[u"FEATURE[TavroKiosk].actionState"] = u"remove";
         host.properties[u"FEATURE[TavroKiosk].installState"] = u"1";
       },
       FloorInitMaintSummaryEverything},
      {"InitMaintSummary/OneRemoval",
       {"InitMaintSummary"},
       [](BenchHost& host) {
         SetAll(host, u"actionState", u"");
         SetAll(host, u"installState", u"1");
         host.properties[u"FEATURE[TavroKiosk].actionState"] = u"remove";
       },
       FloorInitMaintSummaryOneRemoval},
      {"KVSuiteExt_Validate/Values",
       {"KVSuiteExt_Validate"},
       [](BenchHost& host) {
         host.values[u"Param1"] = u"blah";
         host.values[u"Param2"] = u"hello, world";
       },
       FloorValidateParameters},
      {"FirstInstallation",
       {"InitClientFeatures", "Clicked_TavroWS", "Clicked_CardReaders", "ValidateTavroWS", "ValidateTavroKiosk",
        "ValidateClientFeatures", "InitSummary"},
       [](BenchHost& host) {
         SetAll(host, u"installState", u"0");
         host.properties[u"TAVROWS"] = u"true";
         host.properties[u"CARDREADERS"] = u"true";
       },
       FloorFirstInstallation},
  };
  return cases;
}

// Sets up the computer and the host for a case and runs its actions once, so
// that what they write is in place: every later call makes the same calls.
std::vector<Entry> Prepare(const Case& c, BenchHost& host) {
  kvplatform::SetWindowsVersion({VER_PLATFORM_WIN32_NT, 10, 0, false});
  kvplatform::ClearRegistry();
  kvplatform::ClearOpenLog();
  c.setup(host);
  std::vector<Entry> actions;
  for (const char* name : c.actions) actions.push_back(Load(name));
  for (const Entry& action : actions) action(host.object());
  return actions;
}

void TakeDownOpen(const WCHAR* subKey, void* script) {
  static_cast<Script*>(script)->push_back({Call::kOpenKey, false, {Text(subKey)}, 0});
}

// What one iteration did: its calls and registry opens in order, the version
// queries and the host strings allocated.
struct Trace {
  Script calls;
  unsigned versionQueries;
  unsigned allocations;
};

template <typename Iteration>
Trace TraceOf(BenchHost& host, Iteration iteration) {
  Trace trace;
  host.recording = &trace.calls;
  kvplatform::SetKeyOpenObserver(TakeDownOpen, &trace.calls);
  kvplatform::ResetCounters();
  const unsigned queries = kvplatform::VersionQueries();
  iteration();
  trace.allocations = kvplatform::AllocationsAttempted();
  trace.versionQueries = kvplatform::VersionQueries() - queries;
  kvplatform::SetKeyOpenObserver(nullptr, nullptr);
  host.recording = nullptr;
  return trace;
}

std::string Narrow(const Text& text) { return std::string(text.begin(), text.end()); }

std::string Describe(const Call& call) {
  static const char* const kNames[] = {"QueryInterface", "AddRef",   "Release",    "GetProperty", "GetValue",
                                       "SetProperty",    "WriteLog", "ShowDialog", "ShowMessage", "RegOpenKeyExW"};
  std::string line = std::string(kNames[call.operation]) + (call.basic ? " (HostApiBasic)" : "");
  for (const Text& text : call.texts) line += " \"" + Narrow(text) + "\"";
  return line;
}

// Stops when the floor does not make the module's calls.
void CheckFloor(const char* name, const Trace& module, const Trace& floor) {
  for (std::size_t i = 0; i < module.calls.size() || i < floor.calls.size(); ++i) {
    if (i < module.calls.size() && i < floor.calls.size() && module.calls[i] == floor.calls[i]) continue;
    Stop(std::string(name) + ": call " + std::to_string(i + 1) +
         " of the floor differs from the module's: " + (i < floor.calls.size() ? Describe(floor.calls[i]) : "(none)") +
         " where the module makes " + (i < module.calls.size() ? Describe(module.calls[i]) : "(none)"));
  }
  if (module.versionQueries != floor.versionQueries)
    Stop(std::string(name) + ": the floor asks for the version otherwise");
}

// Each measured stretch repeats this many times; the dump is divided by it.
constexpr int kIterations = 100;

// The stretch runs once unmeasured first, so that both module and floor find
// the host's store and the registry's log of opens grown to their size.
template <typename Iteration>
void Measure(const std::string& name, Iteration iteration) {
  for (int i = 0; i < kIterations; ++i) iteration();
  kvplatform::ClearOpenLog();
  CALLGRIND_ZERO_STATS;
  CALLGRIND_TOGGLE_COLLECT;
  for (int i = 0; i < kIterations; ++i) iteration();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT(name.c_str());
  // The native registry logs each key it opens, for tests: emptied outside the count.
  kvplatform::ClearOpenLog();
}

int Run(const std::string& modulePath) {
  std::string error;
  if (!TheModule().Load(modulePath, &error)) Stop("cannot load the module: " + error);
  const bool counting = RUNNING_ON_VALGRIND != 0;
  for (const Case& c : Cases()) {
    BenchHost host;
    const std::vector<Entry> actions = Prepare(c, host);
    const auto module = [&] {
      for (const Entry& action : actions) action(host.object());
    };
    const auto floor = [&] {
      Floor f(host.object());
      c.floor(f);
    };
    const Trace moduleTrace = TraceOf(host, module);
    const Trace floorTrace = TraceOf(host, floor);
    CheckFloor(c.name, moduleTrace, floorTrace);
    std::printf("%s: %zu calls, %u/%u allocations\n", c.name, moduleTrace.calls.size(), moduleTrace.allocations,
                floorTrace.allocations);
    if (!counting) continue;
    Measure(std::string(c.name) + "|module|" + std::to_string(moduleTrace.allocations), module);
    Measure(std::string(c.name) + "|floor|" + std::to_string(floorTrace.allocations), floor);
  }
  if (!counting) std::printf("every floor makes its actions' calls; scripts/bench.sh counts their instructions\n");
  return 0;
}

// The instructions of each dump, by case and kind.
struct Count {
  std::uint64_t module = 0, floor = 0;
  unsigned moduleAllocations = 0, floorAllocations = 0;
};

bool ReadDump(const char* file, std::map<std::string, Count>* counts, std::vector<std::string>* order) {
  std::ifstream in(file);
  if (!in) return false;
  const std::string trigger = "desc: Trigger: Client Request: ";
  std::string name, line;
  std::uint64_t total = 0;
  bool found = false;
  while (std::getline(in, line)) {
    if (line.rfind(trigger, 0) == 0) name = line.substr(trigger.size());
    if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0) {
      total = std::strtoull(line.c_str() + line.find(' ') + 1, nullptr, 10);
      found = true;
    }
  }
  const std::size_t first = name.find('|');
  const std::size_t second = name.find('|', first + 1);
  if (!found || first == std::string::npos || second == std::string::npos) return true;  // not one of ours
  const std::string caseName = name.substr(0, first);
  const std::string kind = name.substr(first + 1, second - first - 1);
  const unsigned allocations = static_cast<unsigned>(std::strtoul(name.c_str() + second + 1, nullptr, 10));
  if (std::find(order->begin(), order->end(), caseName) == order->end()) order->push_back(caseName);
  Count& count = (*counts)[caseName];
  (kind == "module" ? count.module : count.floor) = total / kIterations;
  (kind == "module" ? count.moduleAllocations : count.floorAllocations) = allocations;
  return true;
}

// Reads the dumps of one or two runs (before;after, a lone ';' between
// them) and prints one line per case.
int Report(int argc, char** argv) {
  std::vector<std::map<std::string, Count>> runs(1);
  std::vector<std::string> order;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], ";") == 0) {
      runs.emplace_back();
      continue;
    }
    if (!ReadDump(argv[i], &runs.back(), &order)) Stop(std::string("cannot read ") + argv[i]);
  }
  if (order.empty()) Stop("no measurements among the dumps");
  // Instructions per call: the module's, the floor's, what the module adds,
  // their ratio, and the host strings each allocates.
  const char* const columns = " %8s %8s %6s %6s %7s";
  if (runs.size() == 2) std::printf("%-38s %-38s  %s\n", "", " before", " after");
  std::printf("%-38s", "action / setup");
  for (std::size_t r = 0; r < runs.size(); ++r) std::printf(columns, "module", "floor", "added", "ratio", "allocs");
  std::printf("\n");
  for (const std::string& name : order) {
    std::printf("%-38s", name.c_str());
    for (const auto& run : runs) {
      auto found = run.find(name);
      if (found == run.end() || found->second.floor == 0) {
        std::printf(columns, "-", "-", "-", "-", "-");
        continue;
      }
      const Count& c = found->second;
      std::printf(" %8" PRIu64 " %8" PRIu64 " %6" PRId64 " %5.2fx %3u/%-3u", c.module, c.floor,
                  static_cast<std::int64_t>(c.module - c.floor),
                  static_cast<double>(c.module) / static_cast<double>(c.floor), c.moduleAllocations,
                  c.floorAllocations);
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--report") == 0) return Report(argc - 2, argv + 2);
  if (argc == 3 && std::strcmp(argv[1], "--module") == 0) return Run(argv[2]);
  if (argc == 1) return Run(sim::Module::NextToProgram());
  std::fprintf(stderr, "usage: KVSuiteExtBench [--module FILE] | --report DUMP... [';' DUMP...]\n");
  return 2;
}

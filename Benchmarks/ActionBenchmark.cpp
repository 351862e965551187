// The time of one call of an action through a fake host, next to its floor:
// a do-nothing action that makes the same host calls with the same host
// strings, taken from a recording of the real call. The ratio of the two is
// what the module adds: its comparisons, its log lines and summaries, its
// probes and string loads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kvplatform/Control.h"
#include "setuphostsim/Actions.h"
#include "setuphostsim/Host.h"
#include "setuphostsim/Module.h"
#include "setuphostsim/Products.h"

namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

TextView View(BSTR text) { return text == nullptr ? TextView() : TextView(text, SysStringLen(text)); }

// One host call as the module made it.
struct Call {
  enum Operation {
    kQuery, kAddRef, kRelease, kGetProperty, kGetValue, kSetProperty, kWriteLog, kShowDialog, kShowMessage,
    kOpenKey,  // not a host call: a probe's registry open
  };
  Operation operation;
  bool basic;               // on HostApiBasic
  std::vector<Text> texts;  // its string arguments
  LONG style;
};
using Script = std::vector<Call>;

// A host that answers from a property store and does as little as it can.
class BenchHost : public sim::Host {
 public:
  std::map<Text, Text, std::less<>> properties;
  std::map<Text, Text, std::less<>> values;
  Script* recording = nullptr;
  std::size_t logged = 0;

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
    logged += SysStringLen(text);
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

// A host string made for one call and freed right after it.
class HostText {
 public:
  explicit HostText(const Text& text) : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~HostText() { SysFreeString(value_); }
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

// The floor: the recorded calls again, each with its host strings, and
// nothing else; with `registry`, the probes' registry opens too.
void Replay(BenchHost& host, const Script& script, bool registry) {
  HostObject* object = host.object();
  HostApi* api = nullptr;
  HostApiBasic* basic = nullptr;
  for (const Call& call : script) {
    switch (call.operation) {
      case Call::kQuery: {
        void* pointer = nullptr;
        object->vtbl->QueryInterface(object, call.basic ? &kHostApiBasicId : &kHostApiId, &pointer);
        if (call.basic) {
          basic = static_cast<HostApiBasic*>(pointer);
        } else {
          api = static_cast<HostApi*>(pointer);
        }
        break;
      }
      case Call::kAddRef:
        api->vtbl->AddRef(api);
        break;
      case Call::kRelease:
        if (call.basic) {
          basic->vtbl->Release(basic);
        } else {
          api->vtbl->Release(api);
        }
        break;
      case Call::kGetProperty: {
        HostText name(call.texts[0]);
        BSTR value = nullptr;
        api->vtbl->GetProperty(api, name.get(), &value);
        SysFreeString(value);
        break;
      }
      case Call::kGetValue: {
        HostText name(call.texts[0]);
        BSTR value = nullptr;
        basic->vtbl->GetValue(basic, name.get(), &value);
        SysFreeString(value);
        break;
      }
      case Call::kSetProperty: {
        HostText name(call.texts[0]);
        HostText value(call.texts[1]);
        api->vtbl->SetProperty(api, name.get(), value.get());
        break;
      }
      case Call::kWriteLog: {
        HostText text(call.texts[0]);
        if (call.basic) {
          basic->vtbl->WriteLog(basic, text.get());
        } else {
          api->vtbl->WriteLog(api, text.get());
        }
        break;
      }
      case Call::kShowDialog: {
        HostText name(call.texts[0]);
        LONG result = 0;
        api->vtbl->ShowDialog(api, name.get(), &result);
        break;
      }
      case Call::kShowMessage: {
        HostText text(call.texts[0]);
        HostText caption(call.texts[1]);
        LONG answer = 0;
        api->vtbl->ShowMessage(api, text.get(), caption.get(), call.style, &answer);
        break;
      }
      case Call::kOpenKey: {
        HKEY key = nullptr;
        if (registry && RegOpenKeyExW(HKEY_LOCAL_MACHINE, call.texts[0].c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
          RegCloseKey(key);
        }
        break;
      }
    }
  }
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
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

Entry Load(const char* name) {
  static sim::Module module;
  std::string error;
  if (!module.loaded() && !module.Load(sim::Module::NextToProgram(), &error)) Stop("cannot load the module: " + error);
  const sim::ActionRow* action = sim::FindAction(name);
  if (action == nullptr) Stop(std::string(name) + " is not among the simulator's actions");
  void* entry = module.Find(name);
  if (entry == nullptr) Stop(std::string(name) + " is not exported");
  return {action, entry};
}

const char16_t* const kFeatures[] = {u"TavroWS", u"TavroKiosk", u"CardReaders", u"CardReadersXP",
                                     u"ValidityNonSecure", u"ValiditySecure", u"ValiditySecure2", u"Felica"};
const Text kWorkstationKey = sim::kWorkstation.subKey;
const Text kKioskKey = sim::kKiosk.subKey;

void SetAll(BenchHost& host, const char16_t* property, const Text& value) {
  for (const char16_t* id : kFeatures) host.properties[Text(u"FEATURE[") + id + u"]." + property] = value;
}

struct Case {
  const char* name;
  std::vector<const char*> actions;  // called in this order, one iteration
  std::function<void(BenchHost&)> setup;
  bool probes = false;               // the actions open registry keys
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"ValidateClientFeatures/XpAllInstalled", {"ValidateClientFeatures"},
       [](BenchHost& host) {
         kvplatform::SetWindowsVersion({VER_PLATFORM_WIN32_NT, 5, 1, false});
         SetAll(host, u"installState", u"1");
       }},
      {"Clicked_CardReaders/TickedNotInstalled", {"Clicked_CardReaders"},
       [](BenchHost& host) {
         host.properties[u"CARDREADERS"] = u"true";
         host.properties[u"FEATURE[CardReaders].installState"] = u"0";
       }},
      {"Clicked_TavroWS/TickedPasses", {"Clicked_TavroWS"},
       [](BenchHost& host) {
         host.properties[u"TAVROWS"] = u"true";
         host.properties[u"FEATURE[TavroWS].installState"] = u"0";
       },
       /*probes=*/true},
      {"InitAdminFeatures/WorkstationInstalled", {"InitAdminFeatures"},
       [](BenchHost&) { kvplatform::SetKey(kWorkstationKey, kvplatform::KeyState::kPresent); },
       /*probes=*/true},
      {"InitSummary/EverythingRequested", {"InitSummary"},
       [](BenchHost& host) { SetAll(host, u"actionState", u"install"); }},
      {"InitMaintSummary/EverythingChanges", {"InitMaintSummary"},
       [](BenchHost& host) {
         SetAll(host, u"actionState", u"install");
         SetAll(host, u"installState", u"0");
         host.properties[u"FEATURE[TavroKiosk].actionState"] = u"remove";
         host.properties[u"FEATURE[TavroKiosk].installState"] = u"1";
       }},
      {"InitMaintSummary/OneRemoval", {"InitMaintSummary"},
       [](BenchHost& host) {
         SetAll(host, u"actionState", u"");
         SetAll(host, u"installState", u"1");
         host.properties[u"FEATURE[TavroKiosk].actionState"] = u"remove";
       }},
      {"KVSuiteExt_Validate/Values", {"KVSuiteExt_Validate"},
       [](BenchHost& host) {
         host.values[u"Param1"] = u"blah";
         host.values[u"Param2"] = u"hello, world";
       }},
      {"FirstInstallation",
       {"InitClientFeatures", "Clicked_TavroWS", "Clicked_CardReaders", "ValidateTavroWS", "ValidateTavroKiosk",
        "ValidateClientFeatures", "InitSummary"},
       [](BenchHost& host) {
         SetAll(host, u"installState", u"0");
         host.properties[u"TAVROWS"] = u"true";
         host.properties[u"CARDREADERS"] = u"true";
       },
       /*probes=*/true},
  };
  return cases;
}

// Sets up the computer and the host for a case and runs its actions once, so
// that what they write is in place: every later run makes the same calls.
std::vector<Entry> Prepare(const Case& c, BenchHost& host) {
  kvplatform::SetWindowsVersion({VER_PLATFORM_WIN32_NT, 10, 0, false});
  kvplatform::ClearRegistry();
  c.setup(host);
  std::vector<Entry> actions;
  for (const char* name : c.actions) actions.push_back(Load(name));
  for (const Entry& action : actions) action(host.object());
  return actions;
}

// The native registry keeps a log of every key opened, for tests; it is
// emptied now and then, outside the time taken.
void EmptyOpenLogNowAndThen(benchmark::State& state, unsigned* calls) {
  if (++*calls % 4096 != 0) return;
  state.PauseTiming();
  kvplatform::ClearOpenLog();
  state.ResumeTiming();
}

// Host strings and working texts allocated by one iteration, the host's
// answers included.
template <typename Iteration>
void CountAllocations(benchmark::State& state, Iteration iteration) {
  kvplatform::ResetCounters();
  iteration();
  state.counters["allocations"] = kvplatform::AllocationsAttempted();
}

void RunModule(benchmark::State& state, const Case& c) {
  BenchHost host;
  const std::vector<Entry> actions = Prepare(c, host);
  CountAllocations(state, [&] {
    for (const Entry& action : actions) action(host.object());
  });
  unsigned calls = 0;
  for (auto _ : state) {
    for (const Entry& action : actions) action(host.object());
    EmptyOpenLogNowAndThen(state, &calls);
  }
}

void TakeDownOpen(const WCHAR* subKey, void* script) {
  static_cast<Script*>(script)->push_back({Call::kOpenKey, false, {Text(subKey)}, 0});
}

void RunFloor(benchmark::State& state, const Case& c, bool registry) {
  BenchHost host;
  const std::vector<Entry> actions = Prepare(c, host);
  Script script;
  host.recording = &script;
  kvplatform::SetKeyOpenObserver(TakeDownOpen, &script);
  for (const Entry& action : actions) action(host.object());
  kvplatform::SetKeyOpenObserver(nullptr, nullptr);
  host.recording = nullptr;
  CountAllocations(state, [&] { Replay(host, script, registry); });
  unsigned calls = 0;
  for (auto _ : state) {
    Replay(host, script, registry);
    EmptyOpenLogNowAndThen(state, &calls);
  }
}

// Prints the table of ratios after the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // The median of repetitions where there are some, else the one run.
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (!median && run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.function_name;
      double& time = times_[name.substr(0, name.rfind('/'))][name.substr(name.rfind('/') + 1)];
      if (median || !medians_.count(name)) time = run.GetAdjustedCPUTime();
      if (median) medians_.insert(name);
      auto allocations = run.counters.find("allocations");
      if (allocations != run.counters.end()) allocations_[name] = allocations->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %13s %24s %12s\n", "action / setup", "module/floor", "module/(floor+registry)",
                "allocations");
    for (const auto& [name, times] : times_) {
      const double module = Time(times, "module");
      const double floor = Time(times, "floor");
      const double registry = Time(times, "floor+registry");
      if (module <= 0 || floor <= 0) continue;
      std::printf("%-40s %13.2f", name.c_str(), module / floor);
      if (registry > 0) {
        std::printf(" %24.2f", module / registry);
      } else {
        std::printf(" %24s", "");
      }
      std::printf(" %5.0f/%-5.0f\n", allocations_[name + "/module"], allocations_[name + "/floor"]);
    }
  }

 private:
  static double Time(const std::map<std::string, double>& times, const char* kind) {
    auto found = times.find(kind);
    return found == times.end() ? 0 : found->second;
  }
  std::map<std::string, std::map<std::string, double>> times_;
  std::set<std::string> medians_;
  std::map<std::string, double> allocations_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : Cases()) {
    benchmark::RegisterBenchmark((std::string(c.name) + "/module").c_str(), RunModule, c);
    benchmark::RegisterBenchmark((std::string(c.name) + "/floor").c_str(), RunFloor, c, /*registry=*/false);
    if (c.probes) {
      benchmark::RegisterBenchmark((std::string(c.name) + "/floor+registry").c_str(), RunFloor, c, /*registry=*/true);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

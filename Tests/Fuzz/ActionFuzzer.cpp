// Random sequences of actions against a host and a computer that the input
// chooses: property values absent, empty, a megabyte long, with NULs or
// unpaired surrogates, or one of the values the module compares in another
// letter case; host operations that fail, interfaces refused, allocations
// and conversions that fail, products installed or denied, any Windows
// version and language. After every call the result must be one the frame
// allows, every reference and host string must be back, and the host must
// hold only values the rules can write (FuzzHost checks each call as it comes).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "Tests/Fuzz/Comparison.h"
#include "Tests/Fuzz/FuzzHost.h"
#include "Tests/Fuzz/FuzzPlatform.h"
#include "Tests/Support/Features.h"
#include "kvtexts/Texts.h"
#include "setuphostsim/Actions.h"
#include "setuphostsim/FeatureNames.h"
#include "setuphostsim/Module.h"
#include "setuphostsim/Products.h"
#include "setuphostsim/Text.h"

namespace {

const std::vector<Text> kRequests = {u"install", u"remove", u""};
const std::vector<Text> kCleared = {u""};
const std::vector<Text> kTicked = {u"true"};
const Text kWorkstationFound = sim::kWorkstation.foundSentence;
const Text kKioskFound = sim::kKiosk.foundSentence;
const Text kServerFound = sim::kServer.foundSentence;
const Text kAdminToolsFound = sim::kAdminTools.foundSentence;
const Text kConditionTrue = u"KVSuiteExt_Evaluate: condition is true";
const Text kConditionFalse = u"KVSuiteExt_Evaluate: condition is false";

[[noreturn]] void Stop(const std::string& what) {
  std::fprintf(stderr, "KVSuiteExt fuzz: %s\n", what.c_str());
  std::abort();
}

struct Rule {
  ActionRule rule;
  bool convertsNarrowText;
};

ActionRule Named(const char* name) { return ActionRule{name, false, {}, false, false, {}, false, nullptr, false, {}}; }

// What each action may do, by its name.
std::map<std::string, Rule> Rules() {
  std::map<std::string, Rule> rules;
  const auto add = [&](ActionRule rule, bool converts = false) { rules[rule.name] = {std::move(rule), converts}; };
  const auto logged = [](ActionRule rule) {
    rule.logsReads = true;
    return rule;
  };

  ActionRule rule = logged(Named("ValidateTavroWS"));
  rule.writes = {{sim::ActionStateOf(u"TavroWS"), kCleared}};
  rule.messages = {{TextId::kClientCaption, TextId::kEditionsExclusive},
                   {TextId::kClientCaption, TextId::kKioskInstalled}};
  rule.sentences = {u"Tavro Kiosk is checked", kKioskFound};
  add(rule);

  rule = logged(Named("ValidateTavroKiosk"));
  rule.writes = {{sim::ActionStateOf(u"TavroKiosk"), kCleared}};
  rule.messages = {{TextId::kClientCaption, TextId::kEditionsExclusive},
                   {TextId::kClientCaption, TextId::kWorkstationInstalled}};
  rule.sentences = {u"Tavro WS is checked", kWorkstationFound};
  add(rule);

  rule = logged(Named("ValidateTavroAdminTool"));
  rule.writes = {{sim::ActionStateOf(u"TavroAdminTool"), kCleared}};
  rule.messages = {{TextId::kAdminCaption, TextId::kProductNeeded}};
  rule.sentences = {kWorkstationFound, kServerFound};
  add(rule);

  rule = logged(Named("ValidateClientFeatures"));
  rule.writes = {{u"XP", {u"1"}}};
  for (const char* id : kClientFeatureIds) rule.writes.push_back({sim::CheckboxOf(Ascii(id)), kTicked});
  add(rule);

  rule = logged(Named("ValidateAdminFeatures"));
  for (const char* id : kAdminFeatureIds) rule.writes.push_back({sim::CheckboxOf(Ascii(id)), kTicked});
  add(rule);

  for (const char* name : {"Clicked_CardReaders", "Clicked_ValidityNonSecure", "Clicked_ValiditySecure",
                           "Clicked_ValiditySecure2", "Clicked_Felica", "Clicked_SkarnTool"}) {
    rule = logged(Named(name));
    rule.writes = {{sim::ActionStateOf(Ascii(name + sizeof "Clicked_" - 1)), kRequests}};
    add(rule);
  }

  rule = logged(Named("Clicked_TavroWS"));
  rule.writes = {{sim::ActionStateOf(u"TavroWS"), kRequests}, {sim::CheckboxOf(u"TavroWS"), kCleared}};
  rule.messages = {{TextId::kClientCaption, TextId::kEditionsExclusive},
                   {TextId::kClientCaption, TextId::kKioskInstalled}};
  rule.sentences = {kKioskFound};
  add(rule);

  rule = logged(Named("Clicked_TavroKiosk"));
  rule.writes = {{sim::ActionStateOf(u"TavroKiosk"), kRequests}, {sim::CheckboxOf(u"TavroKiosk"), kCleared}};
  rule.messages = {{TextId::kClientCaption, TextId::kEditionsExclusive},
                   {TextId::kClientCaption, TextId::kWorkstationInstalled}};
  rule.sentences = {kWorkstationFound};
  add(rule);

  rule = logged(Named("Clicked_TavroAdminTool"));
  rule.writes = {{sim::ActionStateOf(u"TavroAdminTool"), kRequests}, {sim::CheckboxOf(u"TavroAdminTool"), kCleared}};
  rule.messages = {{TextId::kAdminCaption, TextId::kProductNeeded},
                   {TextId::kAdminCaption, TextId::kAdminToolsInstalled}};
  rule.sentences = {kWorkstationFound, kServerFound, kAdminToolsFound};
  add(rule);

  // Entering the client page withdraws every client request but the workstation's.
  rule = Named("InitClientFeatures");
  rule.writes = {{u"XP", {u"1"}}};
  for (const char* id : kClientFeatureIds) {
    if (Ascii(id) != u"TavroWS") rule.writes.push_back({sim::ActionStateOf(Ascii(id)), kCleared});
  }
  add(rule);

  rule = Named("InitAdminFeatures");
  rule.writes = {{sim::ActionStateOf(u"TavroAdminTool"), {u"", u"install"}}};
  rule.sentences = {kAdminToolsFound, kWorkstationFound, kServerFound};
  add(rule);

  rule = Named("ShowDriversModal");
  rule.dialog = u"KVDrivers";
  add(rule, /*converts=*/true);

  rule = Named("ShowMaintDriversModal");
  rule.dialog = u"KVMaintDrivers";
  add(rule, /*converts=*/true);

  rule = Named("InitSummary");
  rule.writesInstallSummary = true;
  add(rule);

  rule = Named("InitMaintSummary");
  rule.writesMaintenanceSummary = true;
  add(rule);

  rule = Named("KVSuiteExt_Validate");
  rule.basic = true;
  add(rule);

  rule = Named("KVSuiteExt_Evaluate");
  rule.basic = true;
  rule.sentences = {kConditionTrue, kConditionFalse};
  add(rule);

  rule = Named("ShowMessageBox");
  rule.plainMessage = true;
  add(rule, /*converts=*/true);
  return rules;
}

struct Action {
  const sim::ActionRow* row;
  void* entry;  // exported by this program, as the module exports it
  ActionRule rule;
  bool convertsNarrowText;
};

// The simulator's list of actions, each with its rule and its entry point.
std::vector<Action> Actions() {
  std::map<std::string, Rule> rules = Rules();
  std::vector<Action> actions;
  for (const sim::ActionRow& row : sim::Actions()) {
    const auto found = rules.find(row.name);
    if (found == rules.end())
      Stop(std::string("no rule for ") + row.name + ": add one to Rules() in Tests/Fuzz/ActionFuzzer.cpp");
    void* entry = fuzzplatform::Find(row.name);
    if (entry == nullptr) Stop(std::string(row.name) + " is not exported by the module");
    actions.push_back({&row, entry, found->second.rule, found->second.convertsNarrowText});
    rules.erase(found);
  }
  if (!rules.empty()) Stop("a rule for " + rules.begin()->first + ", which is not among the simulator's actions");
  return actions;
}

std::vector<Action>& AllActions() {
  static std::vector<Action> actions = Actions();
  return actions;
}

// After the module was loaded again, its entry points may have moved.
void FindEntriesAgain() {
  for (Action& action : AllActions()) action.entry = fuzzplatform::Find(action.row->name);
}

// The values the module compares, and a few it writes.
const Text kConstants[] = {u"install", u"remove", u"true", u"0", u"1", u"blah", u"test2", u"hello, world", u"false"};

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

Text OtherCase(Text text, std::uint32_t mask) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (((mask >> (i % 32)) & 1) == 0) continue;
    if (c >= u'a' && c <= u'z') text[i] = static_cast<char16_t>(c - u'a' + u'A');
    if (c >= u'A' && c <= u'Z') text[i] = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

Value Generate(FuzzedDataProvider& in) {
  const Text& constant = kConstants[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kConstants) - 1)];
  switch (in.ConsumeIntegralInRange(0, 16)) {
    case 0:
      return Value();
    case 1:
      return Text();
    case 2:
      return OtherCase(constant, in.ConsumeIntegral<std::uint32_t>());
    case 3:
      return in.ConsumeBool() ? u" " + constant : constant + u" ";
    case 4:
      return constant + Text(1, u'\0') + kConstants[in.ConsumeIntegralInRange<std::size_t>(0, 8)];
    case 5:
      return Text(1, u'\0') + constant;
    case 6: {
      // A lone high or low surrogate somewhere in the constant.
      Text text = constant;
      const char16_t surrogate = static_cast<char16_t>(0xD800 + in.ConsumeIntegralInRange(0, 0x7FF));
      text.insert(in.ConsumeIntegralInRange<std::size_t>(0, text.size()), 1, surrogate);
      return text;
    }
    case 7: {
      // A megabyte now and then: it is slow to push through every idiom.
      if (in.ConsumeIntegralInRange(0, 63) != 0) return constant;
      static const Text kFills[] = {Text(kMegabyte, u'x'), Text(kMegabyte, u'\0')};
      Text text = kFills[in.ConsumeBool() ? 1 : 0];
      return text.replace(0, constant.size(), constant);
    }
    case 8: {
      const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 64));
      Text text;
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
      return text;
    }
    case 9:
      // Long values, which make long lines, at any point of a line.
      return constant + Text(in.ConsumeIntegralInRange<std::size_t>(0, 300), u'y');
    case 10: {
      // Characters that the platform's locale-aware comparison ignores.
      static const char16_t kIgnored[] = {u'\u00AD', u'\uFEFF', u'\0'};
      Text text = constant;
      text.insert(in.ConsumeIntegralInRange<std::size_t>(0, text.size()), 1,
                  kIgnored[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kIgnored) - 1)]);
      return text;
    }
    default:
      return constant;
  }
}

struct Version {
  DWORD platformId;
  DWORD major;
  DWORD minor;
  bool queryFails;
};
const Version kVersions[] = {{2, 5, 1, false},  {2, 5, 0, false}, {2, 5, 2, false}, {2, 6, 1, false},
                             {2, 10, 0, false}, {1, 5, 1, false}, {2, 5, 1, true}};
// Every language of the string table (its PO files), a country of one of
// them that the table lacks (Portuguese (Brazil), which falls back to
// Portuguese) and a language the table lacks (Russian).
const std::vector<WORD> kLanguages = [] {
  std::vector<WORD> languages;
  for (const kvtexts::Language& language : kvtexts::kLanguages) languages.push_back(language.id);
  languages.push_back(0x0416);
  languages.push_back(0x0419);
  return languages;
}();

const HRESULT kOperationResults[] = {S_OK, S_FALSE, E_FAIL, E_OUTOFMEMORY};
constexpr VARIANT_BOOL kUntouched = 0x1234;

bool EqualsEither(const Value& value, const Text& first, const Text& second) {
  const Text text = value.value_or(Text());
  return PlatformEquals(text, first) || PlatformEquals(text, second);
}

const Operation kCallBackPoints[] = {Operation::kWriteLog,   Operation::kGetProperty, Operation::kSetProperty,
                                     Operation::kShowDialog, Operation::kShowMessage, Operation::kGetValue};

void RunStep(FuzzHost& host, FuzzedDataProvider& in, bool nested);

// The host calls back into the module from one of its operations: a whole
// action call of its own, checked as any other, inside the current one.
void CallBack(FuzzHost& host, FuzzedDataProvider& in) {
  host.Nested([&] { RunStep(host, in, /*nested=*/true); });
}

void RunStep(FuzzHost& host, FuzzedDataProvider& in, bool nested) {
  const Action& action = AllActions()[in.ConsumeIntegralInRange<std::size_t>(0, AllActions().size() - 1)];
  const bool evaluate = action.row->shape == sim::ActionShape::kHostAndVerdict;
  Fault fault;
  fault.interfaceAnswer = static_cast<InterfaceAnswer>(in.ConsumeIntegralInRange(0, 7) & 3);
  if (in.ConsumeBool()) fault.interfaceAnswer = InterfaceAnswer::kGiven;
  fault.answers = static_cast<AnswerSource>(in.ConsumeIntegralInRange(0, 2));
  fault.operationResult = kOperationResults[in.ConsumeIntegralInRange<std::size_t>(0, 3)];
  fault.showMessageResult = in.ConsumeIntegral<std::int32_t>();
  fault.failAllocationAt = in.ConsumeBool() ? in.ConsumeIntegralInRange(1u, 80u) : 0;
  bool shorten = in.ConsumeIntegralInRange(0, 7) == 0;
  if (nested) {
    fault.failAllocationAt = 0;
    shorten = false;
  }
  const bool nullHost = in.ConsumeIntegralInRange(0, 15) == 0;
  const bool nullVerdict = evaluate && in.ConsumeIntegralInRange(0, 15) == 0;
  fault.oddLengths = in.ConsumeIntegralInRange(0, 7) == 0;
  fault.dialogResult = in.ConsumeIntegral<std::int32_t>();
  fault.messageAnswer = in.ConsumeIntegral<std::int32_t>();
  // A call back only where nothing fails on purpose: a failure injected into
  // the outer call would otherwise be taken by the inner one.
  const std::size_t point = in.ConsumeIntegralInRange<std::size_t>(0, 2 * std::size(kCallBackPoints));
  if (!nested && fault.failAllocationAt == 0 && !shorten && point < std::size(kCallBackPoints)) {
    fault.callBackFrom = kCallBackPoints[point];
  }
  host.inputAnswer = [&in] { return Generate(in); };
  host.callBack = [&host, &in] { CallBack(host, in); };

  VARIANT_BOOL verdict = kUntouched;
  // A call back may come while the outer call holds a key open.
  const long keysOpen = fuzzplatform::OpenKeys();
  host.Begin(action.rule, fault);
  if (!nested) {
    fuzzplatform::ResetCounters();
    fuzzplatform::FailAllocation(fault.failAllocationAt);
    fuzzplatform::ShortenConversion(shorten ? 1 : 0);
  }
  kvsuite::HostObject* object = nullHost ? nullptr : host.object();
  const HRESULT result = sim::CallAction(*action.row, action.entry, object, nullVerdict ? nullptr : &verdict);
  const bool allocationFailed = fault.failAllocationAt != 0 &&
                                fuzzplatform::AllocationsAttempted() >= fault.failAllocationAt;
  if (!nested) {
    fuzzplatform::FailAllocation(0);
    fuzzplatform::ShortenConversion(0);
  }

  HRESULT expected = S_OK;
  const bool offered = fault.interfaceAnswer == InterfaceAnswer::kGiven ||
                       fault.interfaceAnswer == InterfaceAnswer::kGivenWithFailure;
  if (nullHost || nullVerdict) {
    expected = E_POINTER;
    if (host.interfaceTaken()) host.Fail("asks for an interface with a null argument");
  } else if (!offered) {
    expected = E_INVALIDARG;
    if (host.hostCalls() != 0) host.Fail("calls the host without an interface");
  } else if (!host.interfaceTaken()) {
    host.Fail("never takes the interface it was offered");
  } else if (!nested && (allocationFailed || (shorten && action.convertsNarrowText))) {
    expected = E_OUTOFMEMORY;
  } else if (action.rule.plainMessage) {
    if (!host.showMessageCalled()) host.Fail("returns without showing its message");
    expected = fault.showMessageResult;
  }
  if (result != expected) {
    host.Fail("returns " + std::to_string(result) + " where the frame allows only " + std::to_string(expected));
  }
  if (host.references() != 0) host.Fail("keeps " + std::to_string(host.references()) + " interface references");
  if (fuzzplatform::BadFrees() != 0) host.Fail("frees a host string twice, or one that is not a host string");
  if (fuzzplatform::OpenKeys() != keysOpen) host.Fail("leaves a registry key open");

  // Inside a call back, the outer call still holds what it received.
  if (!nested) {
    const long kept = (host.kept1() ? 1 : 0) + (host.kept2() ? 1 : 0);
    if (fuzzplatform::LiveStrings() != kept) {
      host.Fail(std::to_string(fuzzplatform::LiveStrings()) + " host strings live where the module keeps " +
                std::to_string(kept));
    }
  }
  if (evaluate && !nullVerdict) {
    // Evaluate logs its verdict: a call back from that WriteLog may have
    // changed the values since the module compared them.
    const bool holds = EqualsEither(host.keptAtLog1(), u"blah", u"test2") &&
                       EqualsEither(host.keptAtLog2(), u"hello, world", u"blah");
    const VARIANT_BOOL wanted = result == S_OK ? (holds ? VARIANT_TRUE : VARIANT_FALSE) : kUntouched;
    if (verdict != wanted) host.Fail("stores the verdict " + std::to_string(verdict));
    if (result == S_OK && host.lastLog() != (holds ? kConditionTrue : kConditionFalse)) {
      host.Fail("logs " + Printable(host.lastLog()) + " for its verdict");
    }
  }
  host.End();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  static FuzzHost* host = new FuzzHost;

  const Version& version = kVersions[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kVersions) - 1)];
  const WORD language = kLanguages[in.ConsumeIntegralInRange<std::size_t>(0, kLanguages.size() - 1)];
  fuzzplatform::SetComputer(version.platformId, version.major, version.minor, version.queryFails, language);
  fuzzplatform::ClearKeys();
  host->probeFound.clear();
  for (const sim::ProductRow& product : sim::kProducts) {
    const auto state = static_cast<fuzzplatform::KeyState>(in.ConsumeIntegralInRange(0, 2));
    fuzzplatform::SetKey(product.subKey, state);
    host->probeFound[product.foundSentence] = state == fuzzplatform::KeyState::kPresent;
  }

  const std::vector<Text>& properties = KnownProperties();
  host->store.clear();
  for (const Text& name : properties) {
    if (!in.ConsumeBool()) continue;
    if (Value value = Generate(in)) host->store[name] = *value;
  }
  host->values.clear();
  for (const char16_t* name : {u"Param1", u"Param2"}) {
    if (Value value = Generate(in)) host->values[name] = *value;
  }

  for (int step = 0; step < 24 && in.remaining_bytes() > 0; ++step) {
    // Between two actions the user changes a checkbox, or the host a feature
    // state; now and then the host unloads the module and loads it again.
    if (in.ConsumeBool()) {
      const Text& name = properties[in.ConsumeIntegralInRange<std::size_t>(0, properties.size() - 1)];
      if (Value value = Generate(in)) {
        host->store[name] = *value;
      } else {
        host->store.erase(name);
      }
    }
    if (in.ConsumeIntegralInRange(0, 31) == 0) {
      fuzzplatform::Reload();
      FindEntriesAgain();
      host->Unloaded();
      if (fuzzplatform::LiveStrings() != 0) host->Fail("keeps host strings after it was unloaded");
    }
    RunStep(*host, in, /*nested=*/false);
  }
  return 0;
}

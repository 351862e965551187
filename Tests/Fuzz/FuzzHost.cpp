/*
 * Plays the host for one action call at a time: Begin sets the rule and the fault, the module's
 * calls arrive through the overridden methods, and End takes the rule away. A host operation
 * passes Enter, has its arguments checked, lets the call back run and then answers as the fault
 * says. What one action call did lives in call_, which Nested sets aside, while the stores and the
 * two kept values are shared by outer and nested actions. A broken rule ends in Fail, which aborts
 * the process.
 */
#include "Tests/Fuzz/FuzzHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Tests/Fuzz/FuzzPlatform.h"
#include "Tests/Support/Features.h"
#include "setuphostsim/FeatureNames.h"
#include "setuphostsim/Text.h"

namespace {

// The summaries' labels, in their order.
const std::vector<Text>& SummaryLabels() {
  static const std::vector<Text> labels = [] {
    std::vector<Text> list;
    for (const SummaryRow& row : kSummaryRows) list.push_back(Ascii(row.label));
    return list;
  }();
  return labels;
}

Text Load(unsigned id) { return fuzzplatform::LoadText(id); }

// compare clips the count to what is left, so a remainder shorter than the prefix is unequal. `at`
// must not lie past the end of `text`, where compare throws; the caller's loop keeps it below the
// size.
bool StartsWith(const Text& text, std::size_t at, const Text& prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Whether `summary` is a sequence of entries, each made of a label and what
// `entry` adds to it, in the summaries' order and each label at most once.
bool ComposedOfLabels(const Text& summary, const std::vector<Text>& endings) {
  std::size_t at = 0;
  // Carries over from entry to entry and moves past a matched label too, which enforces both order
  // and single use: with labels A and B, a summary of B then A leaves next at 2 after B, so A is
  // not found and the summary is rejected. An empty summary skips the loop and passes.
  std::size_t next = 0;
  while (at < summary.size()) {
    bool found = false;
    for (; next < SummaryLabels().size() && !found; ++next) {
      for (const Text& ending : endings) {
        const Text entry = SummaryLabels()[next] + ending;
        if (StartsWith(summary, at, entry)) {
          at += entry.size();
          found = true;
          break;
        }
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

const std::vector<Text>& KnownProperties() {
  static const std::vector<Text> names = [] {
    std::vector<Text> list = {u"XP", u"KVInstallSummary"};
    const auto add = [&list](const char* ascii) {
      const Text id = Ascii(ascii);
      list.insert(list.end(), {sim::ActionStateOf(id), sim::InstallStateOf(id), sim::CheckboxOf(id)});
    };
    for (const char* id : kClientFeatureIds) add(id);
    for (const char* id : kAdminFeatureIds) add(id);
    return list;
  }();
  return names;
}

Text Ascii(const char* name) { return sim::ToUtf16(name).text; }

// Without a NUL, find gives npos and substr takes the whole text.
Text UpToNul(const Text& text) { return text.substr(0, text.find(u'\0')); }

std::string Printable(const Text& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < 160; ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  if (text.size() > 160) out += "... (" + std::to_string(text.size()) + " characters)";
  return out;
}

HRESULT FuzzHost::QueryInterface(sim::Interface, const IID* iid, void** result) {
  if (call_.rule == nullptr) Fail("QueryInterface outside of an action");
  if (iid == nullptr || result == nullptr) Fail("QueryInterface without an IID or a result slot");
  if (call_.interfaceTaken) Fail("asks for an interface a second time");
  const IID& wanted = call_.rule->basic ? kvsuite::kHostApiBasicId : kvsuite::kHostApiId;
  if (!(*iid == wanted)) Fail("asks for the wrong interface");
  *result = nullptr;
  const bool give = call_.fault.interfaceAnswer == InterfaceAnswer::kGiven ||
                    call_.fault.interfaceAnswer == InterfaceAnswer::kGivenWithFailure;
  // An interface given along with E_FAIL still counts as a reference, so references() stays above
  // 0 until the module releases it.
  if (give) {
    *result = call_.rule->basic ? static_cast<void*>(basic()) : static_cast<void*>(api());
    call_.interfaceTaken = true;
    ++call_.references;
    // The module empties Param1 as soon as it holds the interface.
    if (std::string(call_.rule->name) == "KVSuiteExt_Validate") kept1_.reset();
  }
  switch (call_.fault.interfaceAnswer) {
    case InterfaceAnswer::kGiven:
    case InterfaceAnswer::kNullWithSuccess:
      return S_OK;
    case InterfaceAnswer::kRefused:
      return E_NOINTERFACE;
    case InterfaceAnswer::kGivenWithFailure:
      return E_FAIL;
  }
  return E_FAIL;
}

ULONG FuzzHost::AddRef(sim::Interface through) {
  if (through == sim::Interface::kHostObject) Fail("adds a reference to the host object");
  if (call_.rule == nullptr || call_.references <= 0) Fail("AddRef on an interface it does not hold");
  return static_cast<ULONG>(++call_.references);
}

ULONG FuzzHost::Release(sim::Interface through) {
  if (through == sim::Interface::kHostObject) Fail("releases the host object");
  if (call_.rule == nullptr || call_.references <= 0) Fail("releases more references than it holds");
  return static_cast<ULONG>(--call_.references);
}

HRESULT FuzzHost::WriteLog(sim::Interface, BSTR text) {
  Enter("WriteLog");
  CheckArgument(text, "log line");
  CheckLog(sim::FromHost(text));
  call_.lastLog = sim::FromHost(text);
  call_.keptAtLog1 = kept1_;
  call_.keptAtLog2 = kept2_;
  CallBack(Operation::kWriteLog);
  call_.lastOperation = "WriteLog";
  return call_.fault.operationResult;
}

HRESULT FuzzHost::GetProperty(BSTR name, BSTR* value) {
  Enter("GetProperty");
  CheckArgument(name, "property name");
  if (value == nullptr || *value != nullptr) Fail("hands GetProperty a receiving string that is not empty");
  const Text property = sim::FromHost(name);
  const std::vector<Text>& known = KnownProperties();
  if (std::find(known.begin(), known.end(), property) == known.end())
    Fail("reads the unknown property " + Printable(property));
  // Runs before Answer, so a property that a nested action writes is already in the store when
  // this read is answered from it.
  CallBack(Operation::kGetProperty);
  const Value answer = Answer(store, property, value);
  call_.lastOperation = "GetProperty";
  call_.lastName = property;
  call_.lastAnswer = answer;
  return call_.fault.operationResult;
}

HRESULT FuzzHost::GetValue(BSTR name, BSTR* value) {
  Enter("GetValue");
  CheckArgument(name, "value name");
  if (value == nullptr || *value != nullptr) Fail("hands GetValue a receiving string that is not empty");
  const Text parameter = sim::FromHost(name);
  // An empty slot means not asked yet, a slot holding nullopt means asked and answered with
  // nothing, so a second request is caught either way. The pointer survives the call back because
  // Nested moves the state out of call_ and back into the same object.
  std::optional<Value>* slot = parameter == u"Param1"   ? &call_.param1
                               : parameter == u"Param2" ? &call_.param2
                                                        : nullptr;
  if (slot == nullptr) Fail("asks for the unknown value " + Printable(parameter));
  if (slot->has_value()) Fail("asks for " + Printable(parameter) + " twice");
  CallBack(Operation::kGetValue);
  const Value answer = Answer(values, parameter, value);
  *slot = answer;
  // What the module stores once the answer is back; Param2 is emptied next.
  if (slot == &call_.param1) {
    kept1_ = answer;
    kept2_.reset();
  } else {
    kept2_ = answer;
  }
  call_.lastOperation = "GetValue";
  return call_.fault.operationResult;
}

HRESULT FuzzHost::SetProperty(BSTR name, BSTR value) {
  Enter("SetProperty");
  CheckArgument(name, "property name");
  CheckArgument(value, "property value");
  CheckWrite(sim::FromHost(name), sim::FromHost(value));
  // Stored before the call back and whatever operationResult says, so a nested action reads the
  // new value and a reported failure does not undo the write.
  store[sim::FromHost(name)] = sim::FromHost(value);
  call_.wrote = true;
  CallBack(Operation::kSetProperty);
  call_.lastOperation = "SetProperty";
  return call_.fault.operationResult;
}

HRESULT FuzzHost::ShowDialog(BSTR name, LONG* result) {
  Enter("ShowDialog");
  CheckArgument(name, "dialog name");
  const Text dialog = sim::FromHost(name);
  // The null test comes first, as a text cannot be compared with a null pointer; a rule without a
  // dialog rejects every name.
  if (call_.rule->dialog == nullptr || dialog != call_.rule->dialog) Fail("opens the dialog " + Printable(dialog));
  if (result == nullptr || *result != 0) Fail("ShowDialog's result slot is not 0 beforehand");
  CallBack(Operation::kShowDialog);
  *result = call_.fault.dialogResult;
  call_.lastOperation = "ShowDialog";
  return call_.fault.operationResult;
}

HRESULT FuzzHost::ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) {
  Enter("ShowMessage");
  CheckArgument(text, "message text");
  CheckArgument(caption, "message caption");
  if (answer == nullptr) Fail("ShowMessage without an answer slot");
  CheckMessage(sim::FromHost(text), sim::FromHost(caption), style, *answer);
  if (call_.wrote) Fail("shows a message after writing a property");
  if (call_.showMessageCalled) Fail("shows a second message");
  call_.showMessageCalled = true;
  CallBack(Operation::kShowMessage);
  *answer = call_.fault.messageAnswer;
  call_.lastOperation = "ShowMessage";
  return call_.fault.showMessageResult;
}

// Replaces the whole state of the previous call but leaves the stores and the kept values, which
// span actions. Only the address of `rule` is held, so the rule must live until End.
void FuzzHost::Begin(const ActionRule& rule, const Fault& fault) {
  call_ = CallState();
  call_.rule = &rule;
  call_.fault = fault;
}

void FuzzHost::CallBack(Operation from) {
  // At most one call back per action call, and none from inside another. inCallBack_ sits outside
  // call_ because a nested action gets a fresh calledBack, which alone would let it start a
  // further call back.
  if (inCallBack_ || call_.calledBack || from != call_.fault.callBackFrom || !callBack) return;
  call_.calledBack = true;
  inCallBack_ = true;
  callBack();
  inCallBack_ = false;
}

// The nested action must start with Begin, since call_ is left moved-from. The kept values are not
// set aside, so what the nested action stores in them stays.
void FuzzHost::Nested(const std::function<void()>& call) {
  CallState outer = std::move(call_);
  call();
  call_ = std::move(outer);
}

// The rest of call_ stays readable through the accessors until the next Begin.
void FuzzHost::End() { call_.rule = nullptr; }

void FuzzHost::Fail(const std::string& what) const {
  std::fprintf(stderr, "KVSuiteExt fuzz: %s: %s\n", call_.rule != nullptr ? call_.rule->name : "(between actions)",
               what.c_str());
  std::abort();
}

void FuzzHost::Enter(const char* operation) {
  if (call_.rule == nullptr) Fail(std::string(operation) + " outside of an action");
  if (!call_.interfaceTaken || call_.references <= 0) Fail(std::string(operation) + " without holding an interface");
  // The module stops at a failed allocation: nothing reaches the host after it.
  if (call_.fault.failAllocationAt != 0 && fuzzplatform::AllocationsAttempted() >= call_.fault.failAllocationAt) {
    Fail(std::string(operation) + " after allocation " + std::to_string(call_.fault.failAllocationAt) + " failed");
  }
  ++call_.hostCalls;
}

void FuzzHost::CheckArgument(BSTR text, const char* what) const {
  if (text == nullptr) Fail(std::string(what) + " is null");
  // The length comes from the string's own prefix, so a NUL inside is found instead of ending the
  // scan, and the terminator is looked for right behind the counted characters.
  const UINT length = SysStringLen(text);
  for (UINT i = 0; i < length; ++i) {
    if (text[i] == 0) Fail(std::string(what) + " holds a NUL: " + Printable(sim::FromHost(text)));
  }
  if (text[length] != 0) Fail(std::string(what) + " is not terminated");
}

Value FuzzHost::Answer(const std::map<Text, Text>& from, const Text& name, BSTR* value) {
  Value answer;
  switch (call_.fault.answers) {
    case AnswerSource::kStore: {
      auto found = from.find(name);
      if (found != from.end()) answer = found->second;
      break;
    }
    case AnswerSource::kNothing:
      break;
    case AnswerSource::kInput:
      if (inputAnswer) answer = inputAnswer();
      break;
  }
  // No answer leaves `value` null, whereas an empty text still goes through AllocForModule. With
  // odd lengths "blah" gets a prefix of 7 bytes instead of 8, which makes 3 whole characters, so
  // "bla" is returned.
  if (!answer) return answer;
  *value = fuzzplatform::AllocForModule(*answer, call_.fault.oddLengths);
  // An odd byte length hides the last character from the module.
  if (call_.fault.oddLengths && !answer->empty()) answer->pop_back();
  return answer;
}

void FuzzHost::CheckWrite(const Text& name, const Text& value) const {
  // The summaries are put together from labels, so their form is checked instead of a list of
  // allowed values; an empty summary passes.
  if (name == u"KVInstallSummary" && call_.rule->writesInstallSummary) {
    if (!ComposedOfLabels(value, {u"\n\n"})) Fail("install summary " + Printable(value));
    return;
  }
  if (name == u"KVInstallSummary" && call_.rule->writesMaintenanceSummary) {
    const Text closing = u")\n\n";
    if (!ComposedOfLabels(
            value, {u" (" + Load(IdOf(TextId::kInstall)) + closing, u" (" + Load(IdOf(TextId::kRemove)) + closing})) {
      Fail("maintenance summary " + Printable(value));
    }
    return;
  }
  for (const auto& [property, allowed] : call_.rule->writes) {
    if (property != name) continue;
    for (const Text& candidate : allowed) {
      if (candidate == value) return;
    }
    Fail("writes " + Printable(value) + " into " + Printable(name));
  }
  Fail("writes the property " + Printable(name) + ", which it never may");
}

void FuzzHost::CheckLog(const Text& line) const {
  // Accepted only directly after the read: WriteLog sets lastOperation anew, so a repeated line
  // falls through to the checks below. A missing answer is logged as '' and "a\0b" as 'a'.
  if (call_.rule->logsReads && call_.lastOperation == "GetProperty" &&
      line == call_.lastName + u" = '" + UpToNul(call_.lastAnswer.value_or(Text())) + u"'") {
    return;
  }
  // The values kept when the line was composed: a call back from one of
  // the reads may have stored others meanwhile.
  if (std::string(call_.rule->name) == "KVSuiteExt_Validate" && call_.param1 && call_.param2 &&
      line == u"KVSuiteExt_Validate: Param1: '" + UpToNul(kept1_.value_or(Text())) + u"', Param2: '" +
                  UpToNul(kept2_.value_or(Text())) + u"'") {
    return;
  }
  for (const Text& sentence : call_.rule->sentences) {
    if (line != sentence) continue;
    // A sentence without an entry in probeFound is not tied to a product and may be logged either
    // way.
    auto probe = probeFound.find(line);
    if (probe != probeFound.end() && !probe->second) Fail("logs " + Printable(line) + " without the product");
    // insert reports false for a sentence already in the set. The set belongs to CallState, so
    // each action call, nested ones included, starts with an empty one.
    if (!call_.loggedSentences.insert(line).second) Fail("logs " + Printable(line) + " twice");
    return;
  }
  Fail("logs " + Printable(line) + " after " + call_.lastOperation + " " + Printable(call_.lastName));
}

void FuzzHost::CheckMessage(const Text& text, const Text& caption, LONG style, LONG answer) const {
  if (answer != 0) Fail("ShowMessage's answer slot is not 0 beforehand");
  if (call_.rule->plainMessage) {
    if (text != u"Hello" || caption != u"DLL Action" || style != 0) Fail("shows " + Printable(text));
    return;
  }
  if (style != 48) Fail("shows a warning with style " + std::to_string(style));
  // Text and caption must match within one entry; the text of one and the caption of another are
  // not enough.
  for (const Warning& warning : call_.rule->messages) {
    if (text == Load(IdOf(warning.text)) && caption == Load(IdOf(warning.caption))) return;
  }
  Fail("shows " + Printable(text) + " with the caption " + Printable(caption));
}

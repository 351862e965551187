#include "Tests/Fuzz/FuzzHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Frame/Module.h"
#include "Tests/Support/Features.h"
#include "kvplatform/Control.h"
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

Text Load(unsigned id) {
  WCHAR buffer[261] = {};
  LoadStringW(ModuleInstance(), id, buffer, 260);
  return Text(buffer);
}

bool StartsWith(const Text& text, std::size_t at, const Text& prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Whether `summary` is a sequence of entries, each made of a label and what
// `entry` adds to it, in the summaries' order and each label at most once.
bool ComposedOfLabels(const Text& summary, const std::vector<Text>& endings) {
  std::size_t at = 0;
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
  if (rule_ == nullptr) Fail("QueryInterface outside of an action");
  if (iid == nullptr || result == nullptr) Fail("QueryInterface without an IID or a result slot");
  if (interfaceTaken_) Fail("asks for an interface a second time");
  const IID& wanted = rule_->basic ? kHostApiBasicId : kHostApiId;
  if (!(*iid == wanted)) Fail("asks for the wrong interface");
  *result = nullptr;
  const bool give = fault_.interfaceAnswer == InterfaceAnswer::kGiven ||
                    fault_.interfaceAnswer == InterfaceAnswer::kGivenWithFailure;
  if (give) {
    *result = rule_->basic ? static_cast<void*>(basic()) : static_cast<void*>(api());
    interfaceTaken_ = true;
    ++references_;
  }
  switch (fault_.interfaceAnswer) {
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
  if (rule_ == nullptr || references_ <= 0) Fail("AddRef on an interface it does not hold");
  return static_cast<ULONG>(++references_);
}

ULONG FuzzHost::Release(sim::Interface through) {
  if (through == sim::Interface::kHostObject) Fail("releases the host object");
  if (rule_ == nullptr || references_ <= 0) Fail("releases more references than it holds");
  return static_cast<ULONG>(--references_);
}

HRESULT FuzzHost::WriteLog(sim::Interface, BSTR text) {
  Enter("WriteLog");
  CheckArgument(text, "log line");
  CheckLog(sim::FromHost(text));
  lastLog_ = sim::FromHost(text);
  lastOperation_ = "WriteLog";
  return fault_.operationResult;
}

HRESULT FuzzHost::GetProperty(BSTR name, BSTR* value) {
  Enter("GetProperty");
  CheckArgument(name, "property name");
  if (value == nullptr || *value != nullptr) Fail("hands GetProperty a receiving string that is not empty");
  const Text property = sim::FromHost(name);
  const std::vector<Text>& known = KnownProperties();
  if (std::find(known.begin(), known.end(), property) == known.end()) Fail("reads the unknown property " + Printable(property));
  const Value answer = Answer(store, property);
  if (answer) *value = kvplatform::AllocHostString(answer->data(), static_cast<UINT>(answer->size()));
  lastOperation_ = "GetProperty";
  lastName_ = property;
  lastAnswer_ = answer;
  return fault_.operationResult;
}

HRESULT FuzzHost::GetValue(BSTR name, BSTR* value) {
  Enter("GetValue");
  CheckArgument(name, "value name");
  if (value == nullptr || *value != nullptr) Fail("hands GetValue a receiving string that is not empty");
  const Text parameter = sim::FromHost(name);
  std::optional<Value>* slot = parameter == u"Param1" ? &param1_ : parameter == u"Param2" ? &param2_ : nullptr;
  if (slot == nullptr) Fail("asks for the unknown value " + Printable(parameter));
  if (slot->has_value()) Fail("asks for " + Printable(parameter) + " twice");
  const Value answer = Answer(values, parameter);
  if (answer) *value = kvplatform::AllocHostString(answer->data(), static_cast<UINT>(answer->size()));
  *slot = answer;
  lastOperation_ = "GetValue";
  return fault_.operationResult;
}

HRESULT FuzzHost::SetProperty(BSTR name, BSTR value) {
  Enter("SetProperty");
  CheckArgument(name, "property name");
  CheckArgument(value, "property value");
  CheckWrite(sim::FromHost(name), sim::FromHost(value));
  store[sim::FromHost(name)] = sim::FromHost(value);
  wrote_ = true;
  lastOperation_ = "SetProperty";
  return fault_.operationResult;
}

HRESULT FuzzHost::ShowDialog(BSTR name, LONG* result) {
  Enter("ShowDialog");
  CheckArgument(name, "dialog name");
  const Text dialog = sim::FromHost(name);
  if (rule_->dialog == nullptr || dialog != rule_->dialog) Fail("opens the dialog " + Printable(dialog));
  if (result == nullptr || *result != 0) Fail("ShowDialog's result slot is not 0 beforehand");
  *result = 7;
  lastOperation_ = "ShowDialog";
  return fault_.operationResult;
}

HRESULT FuzzHost::ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) {
  Enter("ShowMessage");
  CheckArgument(text, "message text");
  CheckArgument(caption, "message caption");
  if (answer == nullptr) Fail("ShowMessage without an answer slot");
  CheckMessage(sim::FromHost(text), sim::FromHost(caption), style, *answer);
  if (wrote_) Fail("shows a message after writing a property");
  if (showMessageCalled_) Fail("shows a second message");
  showMessageCalled_ = true;
  *answer = 2;
  lastOperation_ = "ShowMessage";
  return fault_.showMessageResult;
}

void FuzzHost::Begin(const ActionRule& rule, const Fault& fault) {
  rule_ = &rule;
  fault_ = fault;
  references_ = 0;
  interfaceTaken_ = false;
  wrote_ = false;
  showMessageCalled_ = false;
  hostCalls_ = 0;
  lastOperation_.clear();
  lastName_.clear();
  lastAnswer_.reset();
  param1_.reset();
  param2_.reset();
  lastLog_.clear();
  loggedSentences_.clear();
}

void FuzzHost::End() { rule_ = nullptr; }

void FuzzHost::Fail(const std::string& what) const {
  std::fprintf(stderr, "KVSuiteExt fuzz: %s: %s\n", rule_ != nullptr ? rule_->name : "(between actions)",
               what.c_str());
  std::abort();
}

void FuzzHost::Enter(const char* operation) {
  if (rule_ == nullptr) Fail(std::string(operation) + " outside of an action");
  if (!interfaceTaken_ || references_ <= 0) Fail(std::string(operation) + " without holding an interface");
  // The module stops at a failed allocation: nothing reaches the host after it.
  if (fault_.failAllocationAt != 0 && kvplatform::AllocationsAttempted() >= fault_.failAllocationAt) {
    Fail(std::string(operation) + " after allocation " + std::to_string(fault_.failAllocationAt) + " failed");
  }
  ++hostCalls_;
}

void FuzzHost::CheckArgument(BSTR text, const char* what) const {
  if (text == nullptr) Fail(std::string(what) + " is null");
  const UINT length = SysStringLen(text);
  for (UINT i = 0; i < length; ++i) {
    if (text[i] == 0) Fail(std::string(what) + " holds a NUL: " + Printable(sim::FromHost(text)));
  }
  if (text[length] != 0) Fail(std::string(what) + " is not terminated");
}

Value FuzzHost::Answer(const std::map<Text, Text>& from, const Text& name) {
  switch (fault_.answers) {
    case AnswerSource::kStore: {
      auto found = from.find(name);
      return found == from.end() ? Value() : Value(found->second);
    }
    case AnswerSource::kNothing:
      return Value();
    case AnswerSource::kInput:
      return inputAnswer ? inputAnswer() : Value();
  }
  return Value();
}

void FuzzHost::CheckWrite(const Text& name, const Text& value) const {
  if (name == u"KVInstallSummary" && rule_->writesInstallSummary) {
    if (!ComposedOfLabels(value, {u"\n\n"})) Fail("install summary " + Printable(value));
    return;
  }
  if (name == u"KVInstallSummary" && rule_->writesMaintenanceSummary) {
    const Text closing = u")\n\n";
    if (!ComposedOfLabels(value, {u" (" + Load(101) + closing, u" (" + Load(102) + closing})) {
      Fail("maintenance summary " + Printable(value));
    }
    return;
  }
  for (const auto& [property, allowed] : rule_->writes) {
    if (property != name) continue;
    for (const Text& candidate : allowed) {
      if (candidate == value) return;
    }
    Fail("writes " + Printable(value) + " into " + Printable(name));
  }
  Fail("writes the property " + Printable(name) + ", which it never may");
}

void FuzzHost::CheckLog(const Text& line) const {
  if (rule_->logsReads && lastOperation_ == "GetProperty" &&
      line == lastName_ + u" = '" + UpToNul(lastAnswer_.value_or(Text())) + u"'") {
    return;
  }
  if (std::string(rule_->name) == "KVSuiteExt_Validate" && param1_ && param2_ &&
      line == u"KVSuiteExt_Validate: Param1: '" + UpToNul(param1_->value_or(Text())) + u"', Param2: '" +
                  UpToNul(param2_->value_or(Text())) + u"'") {
    return;
  }
  for (const Text& sentence : rule_->sentences) {
    if (line != sentence) continue;
    auto probe = probeFound.find(line);
    if (probe != probeFound.end() && !probe->second) Fail("logs " + Printable(line) + " without the product");
    if (!loggedSentences_.insert(line).second) Fail("logs " + Printable(line) + " twice");
    return;
  }
  Fail("logs " + Printable(line) + " after " + lastOperation_ + " " + Printable(lastName_));
}

void FuzzHost::CheckMessage(const Text& text, const Text& caption, LONG style, LONG answer) const {
  if (answer != 0) Fail("ShowMessage's answer slot is not 0 beforehand");
  if (rule_->plainMessage) {
    if (text != u"Hello" || caption != u"DLL Action" || style != 0) Fail("shows " + Printable(text));
    return;
  }
  if (style != 48) Fail("shows a warning with style " + std::to_string(style));
  for (unsigned message : rule_->messages) {
    const unsigned expectedCaption = message <= 107 ? 103 : 104;
    if (text == Load(message) && caption == Load(expectedCaption)) return;
  }
  Fail("shows " + Printable(text) + " with the caption " + Printable(caption));
}

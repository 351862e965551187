#include "Tests/Fuzz/FuzzHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Frame/Module.h"
#include "kvplatform/Control.h"

namespace {

const Text kSummaryLabels[] = {
    u"Tavro Halvane Workstation",
    u"Tavro Halvane Kiosk",
    u"Validity FingerPro FDG-100, VFS201 Driver",
    u"Validity VFS451, VFS471 Driver",
    u"Validity VFS491 Driver",
    u"Contactless/Proximity Cards Driver",
    u"Contactless/Proximity Cards Driver (XP only)",
    u"Felica Driver",
};

Text FromHost(BSTR text) { return text == nullptr ? Text() : Text(text, SysStringLen(text)); }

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
    for (; next < std::size(kSummaryLabels) && !found; ++next) {
      for (const Text& ending : endings) {
        const Text entry = kSummaryLabels[next] + ending;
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
    for (const Text& id : {u"TavroWS", u"TavroKiosk", u"CardReaders", u"CardReadersXP", u"ValidityNonSecure",
                           u"ValiditySecure", u"ValiditySecure2", u"Felica", u"TavroAdminTool", u"SkarnTool"}) {
      Text upper = id;
      for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
      list.insert(list.end(), {u"FEATURE[" + id + u"].actionState", u"FEATURE[" + id + u"].installState", upper});
    }
    return list;
  }();
  return names;
}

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

struct FuzzHostOperations {
  template <typename Interface>
  static FuzzHost& Owner(Interface* face) {
    return *reinterpret_cast<FuzzHost::Face<Interface>*>(face)->owner;
  }

  template <typename Face>
  static HRESULT KV_STDCALL QueryInterface(Face* face, const IID* iid, void** result) {
    FuzzHost& host = Owner(face);
    if (host.rule_ == nullptr) host.Fail("QueryInterface outside of an action");
    if (iid == nullptr || result == nullptr) host.Fail("QueryInterface without an IID or a result slot");
    if (host.interfaceTaken_) host.Fail("asks for an interface a second time");
    const IID& wanted = host.rule_->basic ? kHostApiBasicId : kHostApiId;
    if (!(*iid == wanted)) host.Fail("asks for the wrong interface");
    *result = nullptr;
    const bool give = host.fault_.interfaceAnswer == InterfaceAnswer::kGiven ||
                      host.fault_.interfaceAnswer == InterfaceAnswer::kGivenWithFailure;
    if (give) {
      *result = host.rule_->basic ? static_cast<void*>(&host.basic_.face) : static_cast<void*>(&host.api_.face);
      host.interfaceTaken_ = true;
      ++host.references_;
    }
    switch (host.fault_.interfaceAnswer) {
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

  static ULONG KV_STDCALL ObjectAddRef(HostObject* face) { Owner(face).Fail("adds a reference to the host object"); }
  static ULONG KV_STDCALL ObjectRelease(HostObject* face) { Owner(face).Fail("releases the host object"); }

  template <typename Face>
  static ULONG KV_STDCALL AddRef(Face* face) {
    FuzzHost& host = Owner(face);
    if (host.rule_ == nullptr || host.references_ <= 0) host.Fail("AddRef on an interface it does not hold");
    return static_cast<ULONG>(++host.references_);
  }

  template <typename Face>
  static ULONG KV_STDCALL Release(Face* face) {
    FuzzHost& host = Owner(face);
    if (host.rule_ == nullptr || host.references_ <= 0) host.Fail("releases more references than it holds");
    return static_cast<ULONG>(--host.references_);
  }

  template <typename Face>
  static HRESULT KV_STDCALL WriteLog(Face* face, BSTR text) {
    FuzzHost& host = Owner(face);
    host.Enter("WriteLog");
    host.CheckArgument(text, "log line");
    host.CheckLog(FromHost(text));
    host.lastLog_ = FromHost(text);
    host.lastOperation_ = "WriteLog";
    return host.fault_.operationResult;
  }

  static HRESULT KV_STDCALL GetProperty(HostApi* face, BSTR name, BSTR* value) {
    FuzzHost& host = Owner(face);
    host.Enter("GetProperty");
    host.CheckArgument(name, "property name");
    if (value == nullptr || *value != nullptr) host.Fail("hands GetProperty a receiving string that is not empty");
    const Text property = FromHost(name);
    const std::vector<Text>& known = KnownProperties();
    if (std::find(known.begin(), known.end(), property) == known.end()) host.Fail("reads the unknown property " + Printable(property));
    const Value answer = host.Answer(host.store, property);
    if (answer) *value = kvplatform::AllocHostString(answer->data(), static_cast<UINT>(answer->size()));
    host.lastOperation_ = "GetProperty";
    host.lastName_ = property;
    host.lastAnswer_ = answer;
    return host.fault_.operationResult;
  }

  static HRESULT KV_STDCALL GetValue(HostApiBasic* face, BSTR name, BSTR* value) {
    FuzzHost& host = Owner(face);
    host.Enter("GetValue");
    host.CheckArgument(name, "value name");
    if (value == nullptr || *value != nullptr) host.Fail("hands GetValue a receiving string that is not empty");
    const Text parameter = FromHost(name);
    std::optional<Value>* slot = parameter == u"Param1" ? &host.param1_ : parameter == u"Param2" ? &host.param2_ : nullptr;
    if (slot == nullptr) host.Fail("asks for the unknown value " + Printable(parameter));
    if (slot->has_value()) host.Fail("asks for " + Printable(parameter) + " twice");
    const Value answer = host.Answer(host.values, parameter);
    if (answer) *value = kvplatform::AllocHostString(answer->data(), static_cast<UINT>(answer->size()));
    *slot = answer;
    host.lastOperation_ = "GetValue";
    return host.fault_.operationResult;
  }

  static HRESULT KV_STDCALL SetProperty(HostApi* face, BSTR name, BSTR value) {
    FuzzHost& host = Owner(face);
    host.Enter("SetProperty");
    host.CheckArgument(name, "property name");
    host.CheckArgument(value, "property value");
    host.CheckWrite(FromHost(name), FromHost(value));
    host.store[FromHost(name)] = FromHost(value);
    host.wrote_ = true;
    host.lastOperation_ = "SetProperty";
    return host.fault_.operationResult;
  }

  static HRESULT KV_STDCALL ShowDialog(HostApi* face, BSTR name, LONG* result) {
    FuzzHost& host = Owner(face);
    host.Enter("ShowDialog");
    host.CheckArgument(name, "dialog name");
    const Text dialog = FromHost(name);
    if (host.rule_->dialog == nullptr || dialog != host.rule_->dialog) host.Fail("opens the dialog " + Printable(dialog));
    if (result == nullptr || *result != 0) host.Fail("ShowDialog's result slot is not 0 beforehand");
    *result = 7;
    host.lastOperation_ = "ShowDialog";
    return host.fault_.operationResult;
  }

  static HRESULT KV_STDCALL ShowMessage(HostApi* face, BSTR text, BSTR caption, LONG style, LONG* answer) {
    FuzzHost& host = Owner(face);
    host.Enter("ShowMessage");
    host.CheckArgument(text, "message text");
    host.CheckArgument(caption, "message caption");
    if (answer == nullptr) host.Fail("ShowMessage without an answer slot");
    host.CheckMessage(FromHost(text), FromHost(caption), style, *answer);
    if (host.wrote_) host.Fail("shows a message after writing a property");
    if (host.showMessageCalled_) host.Fail("shows a second message");
    host.showMessageCalled_ = true;
    *answer = 2;
    host.lastOperation_ = "ShowMessage";
    return host.fault_.showMessageResult;
  }

  static void KV_STDCALL Unexpected() {
    std::fprintf(stderr, "KVSuiteExt fuzz: the module called a host slot it must not call\n");
    std::abort();
  }
};

namespace {

#define KV_UNEXPECTED reinterpret_cast<HostSlot>(&FuzzHostOperations::Unexpected)

const HostObjectVtbl kObjectTable = {
    FuzzHostOperations::QueryInterface<HostObject>,
    FuzzHostOperations::ObjectAddRef,
    FuzzHostOperations::ObjectRelease,
};

const HostApiVtbl kApiTable = {
    FuzzHostOperations::QueryInterface<HostApi>,
    FuzzHostOperations::AddRef<HostApi>,
    FuzzHostOperations::Release<HostApi>,
    {KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED},
    FuzzHostOperations::WriteLog<HostApi>,
    FuzzHostOperations::GetProperty,
    FuzzHostOperations::SetProperty,
    {KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED},
    FuzzHostOperations::ShowDialog,
    FuzzHostOperations::ShowMessage,
};

const HostApiBasicVtbl kBasicTable = {
    FuzzHostOperations::QueryInterface<HostApiBasic>,
    FuzzHostOperations::AddRef<HostApiBasic>,
    FuzzHostOperations::Release<HostApiBasic>,
    {KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED},
    FuzzHostOperations::GetValue,
    FuzzHostOperations::WriteLog<HostApiBasic>,
};

}  // namespace

FuzzHost::FuzzHost()
    : object_{{&kObjectTable}, this}, api_{{&kApiTable}, this}, basic_{{&kBasicTable}, this} {}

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
    if (text[i] == 0) Fail(std::string(what) + " holds a NUL: " + Printable(FromHost(text)));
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

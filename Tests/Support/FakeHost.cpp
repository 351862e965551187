/*
 * Answers the module's host calls from two in-memory stores and writes each call to one list
 * before acting on it. Tests fill the stores and set the behaviour switches first, run the module,
 * then compare Calls() or Log() with what they expect. Strings are kept as UTF-16 in the stores
 * and turned into UTF-8 for the record. Reference counting goes through the same list, but Calls()
 * filters it out by default.
 */
#include "Support/FakeHost.h"

#include "Support/TestPlatform.h"
#include "Support/Text.h"
#include "setuphostsim/Text.h"

std::ostream& operator<<(std::ostream& out, const HostCall& call) {
  out << call.operation << "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    out << (i ? ", " : "") << '"';
    for (char c : call.arguments[i]) {
      // Newlines and null characters are written as escapes, so a call stays on one line and an
      // embedded null shows up in the failure text.
      if (c == '\n') {
        out << "\\n";
      } else if (c == '\0') {
        out << "\\0";
      } else {
        out << c;
      }
    }
    out << '"';
  }
  return out << ")";
}

void PrintTo(const HostCalls& calls, std::ostream* out) {
  *out << calls.size() << (calls.size() == 1 ? " call" : " calls") << (calls.empty() ? "" : ":");
  for (std::size_t i = 0; i < calls.size(); ++i) *out << "\n      " << i + 1 << ". " << calls[i];
}

namespace {

bool SameIid(const IID* a, const IID& b) { return a != nullptr && *a == b; }

std::string Text(BSTR text) { return Utf8(sim::FromHost(text)); }

}  // namespace

// Records which interface was asked for, even when it is refused; a null or unknown id is recorded
// as "other".
HRESULT FakeHost::QueryInterface(sim::Interface, const IID* iid, void** result) {
  const bool api = SameIid(iid, kvsuite::kHostApiId);
  const bool basic = SameIid(iid, kvsuite::kHostApiBasicId);
  Record("QueryInterface", {api ? "HostApi" : basic ? "HostApiBasic" : "other"});
  *result = nullptr;
  if (api && !refuseHostApi) *result = this->api();
  if (basic && !refuseHostApiBasic) *result = this->basic();
  if (*result == nullptr) return E_NOINTERFACE;
  // Counted only once an interface is handed out. With failingQueryResult the count still rises,
  // so the caller owes a Release despite the E_FAIL.
  ++references_;
  return failingQueryResult ? E_FAIL : S_OK;
}

ULONG FakeHost::AddRef(sim::Interface) {
  Record("AddRef", {});
  return static_cast<ULONG>(++references_);
}

ULONG FakeHost::Release(sim::Interface) {
  Record("Release", {});
  return static_cast<ULONG>(--references_);
}

HRESULT FakeHost::WriteLog(sim::Interface, BSTR text) {
  Record("WriteLog", {Text(text)});
  return operationResult;
}

HRESULT FakeHost::Receive(const char* operation, const Store& store, BSTR name, BSTR* value) {
  Record(operation, {Text(name)});
  // Checked before the pointer is overwritten below, because a string left in it would be lost.
  if (*value != nullptr) ++nonEmptyReceivers_;
  auto found = store.find(sim::FromHost(name));
  // An absent name leaves the receiver as it was and still returns operationResult, so with the
  // defaults absence looks like S_OK without a string.
  if (found != store.end() && !answerNothing) *value = testplatform::AllocForModule(found->second);
  return operationResult;
}

HRESULT FakeHost::GetProperty(BSTR name, BSTR* value) { return Receive("GetProperty", properties_, name, value); }

HRESULT FakeHost::GetValue(BSTR name, BSTR* value) { return Receive("GetValue", values_, name, value); }

HRESULT FakeHost::SetProperty(BSTR name, BSTR value) {
  Record("SetProperty", {Text(name), Text(value)});
  // Stored even when operationResult is a failure: the switch changes what the module is told, not
  // what the store holds.
  properties_[sim::FromHost(name)] = sim::FromHost(value);
  return operationResult;
}

HRESULT FakeHost::ShowDialog(BSTR name, LONG* result) {
  // The incoming value is recorded before it is overwritten; Dialog() expects "0" there, so the
  // module must clear it first.
  Record("ShowDialog", {Text(name), std::to_string(*result)});
  *result = 7;  // whatever the dialog answers, the module does not look
  return operationResult;
}

HRESULT FakeHost::ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) {
  Record("ShowMessage", {Text(text), Text(caption), std::to_string(style), std::to_string(*answer)});
  *answer = 2;  // as if the box had been closed
  return showMessageResult;
}

void FakeHost::Set(const std::string& name, const std::string& value) { SetWide(name, Utf16(value)); }
void FakeHost::SetWide(const std::string& name, const std::u16string& value) { properties_[Utf16(name)] = value; }
void FakeHost::Unset(const std::string& name) { properties_.erase(Utf16(name)); }

// No value means the property is absent, an empty string that it is set but empty.
std::optional<std::u16string> FakeHost::GetWide(const std::string& name) const {
  auto found = properties_.find(Utf16(name));
  if (found == properties_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> FakeHost::Get(const std::string& name) const {
  auto value = GetWide(name);
  if (!value) return std::nullopt;
  return Utf8(*value);
}

void FakeHost::SetValue(const std::string& name, const std::string& value) { values_[Utf16(name)] = Utf16(value); }

HostCalls FakeHost::Calls(bool withReferences) const {
  HostCalls calls;
  for (const HostCall& call : calls_) {
    const bool reference = call.operation == "QueryInterface" || call.operation == "AddRef" ||
                           call.operation == "Release";
    if (withReferences || !reference) calls.push_back(call);
  }
  return calls;
}

std::vector<std::string> FakeHost::Log() const {
  std::vector<std::string> lines;
  for (const HostCall& call : calls_) {
    if (call.operation == "WriteLog") lines.push_back(call.arguments[0]);
  }
  return lines;
}

void FakeHost::Note(const std::string& operation, const std::string& argument) { Record(operation, {argument}); }

void FakeHost::Record(const std::string& operation, std::vector<std::string> arguments) {
  calls_.push_back(HostCall{operation, std::move(arguments)});
}

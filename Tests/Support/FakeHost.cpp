#include "Support/FakeHost.h"

#include "Support/TestPlatform.h"
#include "Support/Text.h"

std::ostream& operator<<(std::ostream& out, const HostCall& call) {
  out << call.operation << "(";
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    out << (i ? ", " : "") << '"';
    for (char c : call.arguments[i]) {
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

namespace {

bool SameIid(const IID* a, const IID& b) { return a != nullptr && *a == b; }

std::string Text(BSTR text) { return Utf8(FromHostString(text)); }

}  // namespace

struct FakeHostOperations {
  template <typename Face>
  static FakeHost& Owner(Face* face) {
    return *reinterpret_cast<const FakeHost::Face*>(face)->owner;
  }

  template <typename Face>
  static HRESULT KV_STDCALL QueryInterface(Face* face, const IID* iid, void** result) {
    FakeHost& host = Owner(face);
    const bool api = SameIid(iid, kHostApiId);
    const bool basic = SameIid(iid, kHostApiBasicId);
    host.Record("QueryInterface", {api ? "HostApi" : basic ? "HostApiBasic" : "other"});
    *result = nullptr;
    if (api && !host.refuseHostApi) *result = &host.api_.face;
    if (basic && !host.refuseHostApiBasic) *result = &host.basic_.face;
    if (*result == nullptr) return E_NOINTERFACE;
    ++host.references_;
    return host.failingQueryResult ? E_FAIL : S_OK;
  }

  template <typename Face>
  static ULONG KV_STDCALL AddRef(Face* face) {
    FakeHost& host = Owner(face);
    host.Record("AddRef", {});
    return static_cast<ULONG>(++host.references_);
  }

  template <typename Face>
  static ULONG KV_STDCALL Release(Face* face) {
    FakeHost& host = Owner(face);
    host.Record("Release", {});
    return static_cast<ULONG>(--host.references_);
  }

  template <typename Face>
  static HRESULT KV_STDCALL WriteLog(Face* face, BSTR text) {
    FakeHost& host = Owner(face);
    host.Record("WriteLog", {Text(text)});
    return host.operationResult;
  }

  static HRESULT Receive(FakeHost& host, const char* operation,
                         const std::map<std::u16string, std::u16string>& store, BSTR name, BSTR* value) {
    host.Record(operation, {Text(name)});
    if (*value != nullptr) ++host.nonEmptyReceivers_;
    auto found = store.find(FromHostString(name));
    if (found != store.end() && !host.answerNothing) *value = testplatform::AllocForModule(found->second);
    return host.operationResult;
  }

  static HRESULT KV_STDCALL GetProperty(HostApi* face, BSTR name, BSTR* value) {
    FakeHost& host = Owner(face);
    return Receive(host, "GetProperty", host.properties_, name, value);
  }

  static HRESULT KV_STDCALL GetValue(HostApiBasic* face, BSTR name, BSTR* value) {
    FakeHost& host = Owner(face);
    return Receive(host, "GetValue", host.values_, name, value);
  }

  static HRESULT KV_STDCALL SetProperty(HostApi* face, BSTR name, BSTR value) {
    FakeHost& host = Owner(face);
    host.Record("SetProperty", {Text(name), Text(value)});
    host.properties_[FromHostString(name)] = FromHostString(value);
    return host.operationResult;
  }

  static HRESULT KV_STDCALL ShowDialog(HostApi* face, BSTR name, LONG* result) {
    FakeHost& host = Owner(face);
    host.Record("ShowDialog", {Text(name), std::to_string(*result)});
    *result = 7;  // whatever the dialog answers, the module does not look
    return host.operationResult;
  }

  static HRESULT KV_STDCALL ShowMessage(HostApi* face, BSTR text, BSTR caption, LONG style, LONG* answer) {
    FakeHost& host = Owner(face);
    host.Record("ShowMessage", {Text(text), Text(caption), std::to_string(style), std::to_string(*answer)});
    *answer = 2;  // as if the box had been closed
    return host.showMessageResult;
  }

  static void KV_STDCALL Unexpected() { std::abort(); }
};

namespace {

const HostObjectVtbl kObjectTable = {
    FakeHostOperations::QueryInterface<HostObject>,
    FakeHostOperations::AddRef<HostObject>,
    FakeHostOperations::Release<HostObject>,
};

#define KV_UNEXPECTED reinterpret_cast<HostSlot>(&FakeHostOperations::Unexpected)

const HostApiVtbl kApiTable = {
    FakeHostOperations::QueryInterface<HostApi>,
    FakeHostOperations::AddRef<HostApi>,
    FakeHostOperations::Release<HostApi>,
    {KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED},
    FakeHostOperations::WriteLog<HostApi>,
    FakeHostOperations::GetProperty,
    FakeHostOperations::SetProperty,
    {KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED},
    FakeHostOperations::ShowDialog,
    FakeHostOperations::ShowMessage,
};

const HostApiBasicVtbl kBasicTable = {
    FakeHostOperations::QueryInterface<HostApiBasic>,
    FakeHostOperations::AddRef<HostApiBasic>,
    FakeHostOperations::Release<HostApiBasic>,
    {KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED, KV_UNEXPECTED},
    FakeHostOperations::GetValue,
    FakeHostOperations::WriteLog<HostApiBasic>,
};

}  // namespace

FakeHost::FakeHost()
    : object_{{&kObjectTable}, this}, api_{{&kApiTable}, this}, basic_{{&kBasicTable}, this} {}

FakeHost::~FakeHost() = default;

void FakeHost::Set(const std::string& name, const std::string& value) { SetWide(name, Utf16(value)); }
void FakeHost::SetWide(const std::string& name, const std::u16string& value) {
  properties_[Utf16(name)] = value;
}
void FakeHost::Unset(const std::string& name) { properties_.erase(Utf16(name)); }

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
    const bool reference =
        call.operation == "QueryInterface" || call.operation == "AddRef" || call.operation == "Release";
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

/*
 * Answers a module's calls through three function tables that all lead back to one SimulatedHost.
 * A call enters a static function of HostOperations, Owner turns the interface pointer into the
 * host, and the host records an Event and, for properties, reads or changes properties_. The three
 * interfaces share that map, one reference count and the event list, so a value set through one is
 * seen through another. Slots without an operation end the process.
 */
#include "Host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Text.h"

namespace {

// {00000000-0000-0000-C000-000000000046}: every interface of the object answers for its identity.
constexpr IID kUnknownId = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr LONG kAnsweredOk = 1;

// An IID has no padding between its fields, so comparing its bytes is the same as comparing field
// by field.
bool SameId(const IID& a, const IID& b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

}  // namespace

struct HostOperations {
  template <typename Interface>
  static SimulatedHost& Owner(Interface* self) {
    // The cast holds because the interface is the first member of its Face, with the owner pointer
    // behind it. A pointer that did not come from FaceFor would give a meaningless owner.
    return *reinterpret_cast<SimulatedHost::Face<Interface>*>(self)->owner;
  }

  template <typename Interface>
  static HRESULT KV_STDCALL QueryInterface(Interface* self, const IID* iid, void** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    // By now *result is null, so a caller finds null there after this failure and after
    // E_NOINTERFACE.
    if (iid == nullptr) return E_INVALIDARG;
    SimulatedHost& host = Owner(self);
    *result = host.FaceFor(*iid);
    if (*result == nullptr) return E_NOINTERFACE;
    // Only a successful query counts as a reference, and the count is the same whichever interface
    // was asked for.
    ++host.references_;
    return S_OK;
  }

  template <typename Interface>
  static ULONG KV_STDCALL AddRef(Interface* self) {
    // The SetupHost keeps a reference of its own, hence the 1.
    return static_cast<ULONG>(1 + ++Owner(self).references_);
  }

  template <typename Interface>
  static ULONG KV_STDCALL Release(Interface* self) {
    // Nothing is destroyed here, whatever the count: with references_ at 1 the call returns 1, and
    // the host lives on.
    return static_cast<ULONG>(1 + --Owner(self).references_);
  }

  template <typename Interface>
  static HRESULT KV_STDCALL WriteLog(Interface* self, BSTR text) {
    Owner(self).Record(Event::Log(FromHost(text)));
    return S_OK;
  }

  static HRESULT KV_STDCALL GetProperty(HostApi* self, BSTR name, BSTR* value) {
    return Owner(self).Answer(Event::Kind::kRead, name, value);
  }

  static HRESULT KV_STDCALL GetValue(HostApiBasic* self, BSTR name, BSTR* value) {
    return Owner(self).Answer(Event::Kind::kValue, name, value);
  }

  static HRESULT KV_STDCALL SetProperty(HostApi* self, BSTR name, BSTR value) {
    SimulatedHost& host = Owner(self);
    // The value replaces an earlier one of the same name, and later reads through GetProperty or
    // GetValue find it.
    host.properties_[FromHost(name)] = FromHost(value);
    host.Record(Event::Property(Event::Kind::kWrite, FromHost(name), FromHost(value)));
    return S_OK;
  }

  static HRESULT KV_STDCALL ShowDialog(HostApi* self, BSTR name, LONG* result) {
    Owner(self).Record(Event::Dialog(FromHost(name)));
    if (result != nullptr) *result = kAnsweredOk;
    return S_OK;
  }

  static HRESULT KV_STDCALL ShowMessage(HostApi* self, BSTR text, BSTR caption, LONG style, LONG* answer) {
    // Event::Message takes the caption before the text, the reverse of the parameters here.
    Owner(self).Record(Event::Message(FromHost(caption), FromHost(text), style));
    if (answer != nullptr) *answer = kAnsweredOk;
    return S_OK;
  }

  // The slots that the SetupHost fills with operations the module must not call.
  template <const char* Interface, int Slot>
  static void Unoffered() {
    // abort need not flush streams, so buffered output is written first and stands before the
    // error.
    std::fflush(stdout);
    std::fprintf(stderr, "kvhost: the module called slot %d of %s, which this host does not offer\n", Slot,
                 Interface);
    // Returning is no option: this function yields no value, and the caller would take whatever
    // was left behind as its result.
    std::abort();
  }
};

namespace {

// The names are arrays because a string literal cannot be a template argument.
constexpr char kApi[] = "HostApi";
constexpr char kBasic[] = "HostApiBasic";

template <const char* Interface, int Slot>
constexpr HostSlot kUnoffered = &HostOperations::Unoffered<Interface, Slot>;

const HostObjectVtbl kObjectTable = {
    HostOperations::QueryInterface<HostObject>,
    HostOperations::AddRef<HostObject>,
    HostOperations::Release<HostObject>,
};

// The order is the binary contract: 0 to 2 are the common three, 3 to 7 unoffered, 8 to 10
// WriteLog, GetProperty and SetProperty, 11 to 14 unoffered, 15 and 16 the dialogs. The numbers
// given to kUnoffered must follow it.
const HostApiVtbl kApiTable = {
    HostOperations::QueryInterface<HostApi>,
    HostOperations::AddRef<HostApi>,
    HostOperations::Release<HostApi>,
    {kUnoffered<kApi, 3>, kUnoffered<kApi, 4>, kUnoffered<kApi, 5>, kUnoffered<kApi, 6>, kUnoffered<kApi, 7>},
    HostOperations::WriteLog<HostApi>,
    HostOperations::GetProperty,
    HostOperations::SetProperty,
    {kUnoffered<kApi, 11>, kUnoffered<kApi, 12>, kUnoffered<kApi, 13>, kUnoffered<kApi, 14>},
    HostOperations::ShowDialog,
    HostOperations::ShowMessage,
};

const HostApiBasicVtbl kBasicTable = {
    HostOperations::QueryInterface<HostApiBasic>,
    HostOperations::AddRef<HostApiBasic>,
    HostOperations::Release<HostApiBasic>,
    {kUnoffered<kBasic, 3>, kUnoffered<kBasic, 4>, kUnoffered<kBasic, 5>, kUnoffered<kBasic, 6>},
    HostOperations::GetValue,
    HostOperations::WriteLog<HostApiBasic>,
};

}  // namespace

// Each face stores this, so a copied host would have faces that still lead to the original.
SimulatedHost::SimulatedHost()
    : object_{{&kObjectTable}, this}, api_{{&kApiTable}, this}, basic_{{&kBasicTable}, this} {}

// The flags are read when an interface is queried, so pointers handed out earlier keep working.
void SimulatedHost::Refuse(bool hostApi, bool hostApiBasic) {
  refuseHostApi_ = hostApi;
  refuseHostApiBasic_ = hostApiBasic;
}

void SimulatedHost::Record(Event event) {
  if (events_ != nullptr) events_->push_back(std::move(event));
}

void* SimulatedHost::FaceFor(const IID& iid) {
  // Built anew on each call, so the entries carry the current refusal flags.
  const struct {
    const IID& id;
    void* face;
    bool refused;
  } faces[] = {
      {kUnknownId, &object_, false},
      {kHostApiId, &api_, refuseHostApi_},
      {kHostApiBasicId, &basic_, refuseHostApiBasic_},
  };
  for (const auto& entry : faces) {
    // A refused interface looks to the module just like an unknown one: both end in E_NOINTERFACE.
    if (SameId(iid, entry.id)) return entry.refused ? nullptr : entry.face;
  }
  return nullptr;
}

// GetProperty and GetValue: a property that is not set is answered with no
// string at all; the module owns whatever string it receives.
HRESULT SimulatedHost::Answer(Event::Kind kind, BSTR name, BSTR* value) {
  if (value == nullptr) {
    Record(Event::Note("the module asked for a property without a receiving string"));
    return E_POINTER;
  }
  if (*value != nullptr) {
    Record(Event::Note("the module handed over a receiving string that was not empty; its old string is lost"));
  }
  *value = nullptr;
  const auto found = properties_.find(FromHost(name));
  if (found == properties_.end()) {
    Record(Event::Property(kind, FromHost(name), std::nullopt));
    return S_OK;
  }
  // Recorded before the conversion, so the read is listed even when no string can be made.
  Record(Event::Property(kind, FromHost(name), found->second));
  *value = ToHost(found->second);
  // A null from ToHost counts as lack of memory, which keeps it apart from the S_OK with null for
  // an unset property.
  return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

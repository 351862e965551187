/*
 * Builds the function tables through which the module calls the simulated host, one for each of
 * three interfaces. A call enters a static thunk, which recovers the owning Host from the
 * interface pointer and forwards to the member function of the same name. Slots that the host does
 * not implement hold traps that name the slot and abort. The tables are built on first use and
 * shared by all hosts, while each Host carries its own interface objects pointing back to itself.
 */
#include "setuphostsim/Host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sim {
namespace {

// Strips the pointer and const from the type of the vtbl member, giving a table type that can be
// filled in before it is published as const.
template <typename HostInterface>
using TableOf = std::remove_const_t<std::remove_pointer_t<decltype(HostInterface::vtbl)>>;

// A type that is neither HostApi nor HostApiBasic falls through to kHostObject, so a new interface
// needs its own branch here.
template <typename HostInterface>
constexpr Interface kKind = std::is_same_v<HostInterface, kvsuite::HostApi>        ? Interface::kHostApi
                            : std::is_same_v<HostInterface, kvsuite::HostApiBasic> ? Interface::kHostApiBasic
                                                                                   : Interface::kHostObject;

// A table is its slots in order, each the address of a function (HostApi.h
// checks where the named ones sit).
template <typename HostInterface>
constexpr std::size_t kSlots = sizeof(TableOf<HostInterface>) / sizeof(kvsuite::HostSlot);
// Pins the slot counts, so that a slot added or removed in a table stops the build instead of
// shifting the calls that follow it.
static_assert(kSlots<kvsuite::HostObject> == 3 && kSlots<kvsuite::HostApi> == 17 && kSlots<kvsuite::HostApiBasic> == 9);

// A slot the module must not call. Whatever it was called with, nothing
// sensible can follow: say which slot it was and stop.
template <typename HostInterface, std::size_t Slot>
void Trap() {
  // Flushed first because abort() need not write out buffered output, and what was printed before
  // the bad call would be lost.
  std::fflush(stdout);
  std::fprintf(stderr, "SetupHost simulator: the module called slot %u of %s, which this host does not offer\n",
               static_cast<unsigned>(Slot), NameOf(kKind<HostInterface>));
  std::abort();
}

// Expands the slot numbers 0 to N-1 into one Trap instance each, which is how a trap knows its own
// number: slot 5 holds Trap<HostInterface, 5>.
template <typename HostInterface, std::size_t... Slot>
TableOf<HostInterface> Traps(std::index_sequence<Slot...>) {
  static_assert(std::is_trivially_copyable_v<TableOf<HostInterface>>);
  const kvsuite::HostSlot traps[] = {&Trap<HostInterface, Slot>...};
  static_assert(sizeof traps == sizeof(TableOf<HostInterface>));
  TableOf<HostInterface> table;
  // The table's members have different function pointer types, so the uniform array of addresses
  // is copied over it as bytes; the assertions above make sure that this is allowed and that the
  // sizes agree.
  std::memcpy(&table, traps, sizeof table);
  return table;
}

}  // namespace

// The module's calls, from the interface it holds to the host that owns it.
template <typename HostInterface>
struct Thunks {
  // The cast works only because the interface is the first member of its Face and so shares its
  // address. Anything placed before it would make owner read from the wrong place.
  static Host& Owner(HostInterface* self) { return *reinterpret_cast<Face<HostInterface>*>(self)->owner; }

  // The interface kind is passed along here, as in AddRef, Release and WriteLog, so the host can
  // tell which interface the call came through.
  static HRESULT KV_STDCALL QueryInterface(HostInterface* self, const IID* iid, void** result) {
    return Owner(self).QueryInterface(kKind<HostInterface>, iid, result);
  }
  static ULONG KV_STDCALL AddRef(HostInterface* self) { return Owner(self).AddRef(kKind<HostInterface>); }
  static ULONG KV_STDCALL Release(HostInterface* self) { return Owner(self).Release(kKind<HostInterface>); }
  static HRESULT KV_STDCALL WriteLog(HostInterface* self, BSTR text) {
    return Owner(self).WriteLog(kKind<HostInterface>, text);
  }
  static HRESULT KV_STDCALL GetProperty(HostInterface* self, BSTR name, BSTR* value) {
    return Owner(self).GetProperty(name, value);
  }
  static HRESULT KV_STDCALL SetProperty(HostInterface* self, BSTR name, BSTR value) {
    return Owner(self).SetProperty(name, value);
  }
  static HRESULT KV_STDCALL ShowDialog(HostInterface* self, BSTR name, LONG* result) {
    return Owner(self).ShowDialog(name, result);
  }
  static HRESULT KV_STDCALL ShowMessage(HostInterface* self, BSTR text, BSTR caption, LONG style, LONG* answer) {
    return Owner(self).ShowMessage(text, caption, style, answer);
  }
  static HRESULT KV_STDCALL GetValue(HostInterface* self, BSTR name, BSTR* value) {
    return Owner(self).GetValue(name, value);
  }

  // Every slot starts as its trap; the operations the interface has take their places.
  static const TableOf<HostInterface>* Table() {
    // A function-local static is initialized once, even if several threads arrive together, and
    // the module keeps using its address, so the table must outlive every host.
    static const TableOf<HostInterface> table = [] {
      TableOf<HostInterface> slots = Traps<HostInterface>(std::make_index_sequence<kSlots<HostInterface>>());
      slots.QueryInterface = &QueryInterface;
      slots.AddRef = &AddRef;
      slots.Release = &Release;
      // The branch has to be resolved at compile time: the other tables lack some of these
      // members, and a plain if would not compile for them.
      if constexpr (kKind<HostInterface> == Interface::kHostApi) {
        slots.WriteLog = &WriteLog;
        slots.GetProperty = &GetProperty;
        slots.SetProperty = &SetProperty;
        slots.ShowDialog = &ShowDialog;
        slots.ShowMessage = &ShowMessage;
      }
      if constexpr (kKind<HostInterface> == Interface::kHostApiBasic) {
        slots.GetValue = &GetValue;
        slots.WriteLog = &WriteLog;
      }
      return slots;
    }();
    return &table;
  }
};

const char* NameOf(Interface interfaceKind) {
  switch (interfaceKind) {
    case Interface::kHostObject:
      return "the host object";
    case Interface::kHostApi:
      return "HostApi";
    case Interface::kHostApiBasic:
      return "HostApiBasic";
  }
  // Reached only for a value outside the enumeration.
  return "?";
}

// Each face stores this host's address, so the host must stay in place for as long as the module
// holds one of its interfaces.
Host::Host()
    : object_{{Thunks<kvsuite::HostObject>::Table()}, this},
      api_{{Thunks<kvsuite::HostApi>::Table()}, this},
      basic_{{Thunks<kvsuite::HostApiBasic>::Table()}, this} {}

}  // namespace sim

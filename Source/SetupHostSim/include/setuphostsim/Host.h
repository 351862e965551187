// A SetupHost's host object with its HostApi and HostApiBasic interfaces.
// The three tables of operations are built once, for every simulated host:
// each slot the module may call forwards to a virtual operation of the host
// that owns the interface, and every other slot is a trap that names itself
// (interface and slot number on standard error) and aborts. A host derives
// from Host and supplies only its own behaviour.
#pragma once

#include <type_traits>

#include "Frame/HostApi.h"

namespace sim {

// The interface a call came through.
enum class Interface { kHostObject, kHostApi, kHostApiBasic };
const char* NameOf(Interface interfaceKind);

class Host;

// What the module holds a pointer to: the interface, then its owner. The
// interface is the first member of a standard-layout struct, so the two are
// pointer-interconvertible and the owner is found from the interface legally.
template <typename HostInterface>
struct Face {
  HostInterface methods;
  Host* owner;
};
static_assert(std::is_standard_layout_v<Face<kvsuite::HostObject>>);
static_assert(std::is_standard_layout_v<Face<kvsuite::HostApi>>);
static_assert(std::is_standard_layout_v<Face<kvsuite::HostApiBasic>>);

template <typename HostInterface>
struct Thunks;

class Host {
 public:
  Host();
  virtual ~Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  kvsuite::HostObject* object() { return &object_.methods; }
  kvsuite::HostApi* api() { return &api_.methods; }
  kvsuite::HostApiBasic* basic() { return &basic_.methods; }

 private:
  template <typename HostInterface>
  friend struct Thunks;

  // The operations, each told which interface it was called through where
  // more than one interface has it.
  virtual HRESULT QueryInterface(Interface through, const IID* iid, void** result) = 0;
  virtual ULONG AddRef(Interface through) = 0;
  virtual ULONG Release(Interface through) = 0;
  virtual HRESULT WriteLog(Interface through, BSTR text) = 0;
  virtual HRESULT GetProperty(BSTR name, BSTR* value) = 0;
  virtual HRESULT SetProperty(BSTR name, BSTR value) = 0;
  virtual HRESULT ShowDialog(BSTR name, LONG* result) = 0;
  virtual HRESULT ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) = 0;
  virtual HRESULT GetValue(BSTR name, BSTR* value) = 0;

  Face<kvsuite::HostObject> object_;
  Face<kvsuite::HostApi> api_;
  Face<kvsuite::HostApiBasic> basic_;
};

}  // namespace sim

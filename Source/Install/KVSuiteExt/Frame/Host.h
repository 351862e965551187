// The idioms every action is built from: read a property, log it, write a
// property, show a message or a dialog, each through the action's HostApi.
// Names and values are the module's constants with their lengths known.
// Every HRESULT they return is E_OUTOFMEMORY when a text cannot be
// allocated, S_OK otherwise; the host's own results are ignored.
#pragma once

#include "Frame/HostApi.h"
#include "Frame/HostString.h"
#include "Frame/InterfaceRef.h"

namespace kvsuite {

// Calls a getter of the host (GetProperty, GetValue) with `name`; the value
// received replaces what `value` held.
template <typename Interface, typename Getter>
HRESULT ReceiveNamed(Interface* api, Getter getter, TextView name, HostString* value) {
  HostString hostName = HostString::FromText(name);
  if (!hostName) return E_OUTOFMEMORY;
  (api->vtbl->*getter)(api, hostName.get(), value->Receive());
  return S_OK;
}

template <typename Interface, typename Getter>
HRESULT ReceiveNamed(Interface* api, Getter getter, const WCHAR* name, HostString* value) {
  return ReceiveNamed(api, getter, ViewOf(name), value);
}

template <typename Interface>
HRESULT WriteLogText(Interface* api, TextView text) {
  HostString line = HostString::FromText(text);
  if (!line) return E_OUTOFMEMORY;
  api->vtbl->WriteLog(api, line.get());
  return S_OK;
}

class Host {
 public:
  explicit Host(HostApi* api) : api_(api) {}

  HRESULT Read(TextView name, HostString* value);
  // Reads a property and logs it right away as "<name> = '<value>'".
  HRESULT ReadLogged(TextView name, HostString* value);
  // Reads a property and compares it with `constant`; the value is released
  // before this returns.
  HRESULT ReadEquals(TextView name, TextView constant, bool* equal);
  HRESULT Log(TextView text);
  HRESULT Write(TextView name, TextView value);
  // Writes `parts` one after the other as the value of `name`.
  HRESULT Write(TextView name, const TextView* parts, UINT count);
  // Opens the host dialog `name`, an 8-bit constant; what it returns is not
  // looked at.
  HRESULT ShowDialog(const char* name);
  // Shows a message box; `hostResult` (optional) receives what ShowMessage returned.
  HRESULT ShowMessage(const HostString& text, const HostString& caption, LONG style, HRESULT* hostResult);
  // A reference of its own to this action's HostApi, for a routine that
  // releases what it is given (the product probes).
  InterfaceRef<HostApi> ShareApi() const { return InterfaceRef<HostApi>::Share(api_); }

 private:
  HostApi* api_;
};

}  // namespace kvsuite

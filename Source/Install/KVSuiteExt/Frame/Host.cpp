#include "Frame/Host.h"

#include "Frame/Result.h"

HRESULT Host::Read(const WCHAR* name, HostString* value) {
  return ReceiveNamed(api_, &HostApiVtbl::GetProperty, name, value);
}

HRESULT Host::ReadLogged(const WCHAR* name, HostString* value) {
  KV_RETURN_IF_FAILED(Read(name, value));
  WorkingText line;
  KV_RETURN_IF_FAILED(line.Append(name));
  KV_RETURN_IF_FAILED(line.Append(KV_TEXT(" = '")));
  KV_RETURN_IF_FAILED(line.Append(value->Text()));
  KV_RETURN_IF_FAILED(line.Append(KV_TEXT("'")));
  return WriteLogText(api_, line.Text());
}

HRESULT Host::ReadEquals(const WCHAR* name, const WCHAR* constant, bool* equal) {
  HostString value;
  KV_RETURN_IF_FAILED(Read(name, &value));
  return Equals(value, constant, equal);
}

HRESULT Host::Log(const WCHAR* text) { return WriteLogText(api_, ViewOf(text)); }

HRESULT Host::Write(const WCHAR* name, const WCHAR* value) { return Write(name, ViewOf(value)); }

HRESULT Host::Write(const WCHAR* name, TextView value) {
  HostString hostName = HostString::FromText(name);
  if (!hostName) return E_OUTOFMEMORY;
  HostString hostValue = HostString::FromText(value);
  if (!hostValue) return E_OUTOFMEMORY;
  api_->vtbl->SetProperty(api_, hostName.get(), hostValue.get());
  return S_OK;
}

HRESULT Host::ShowDialog(const char* name) {
  HostString hostName = HostString::FromNarrow(name);
  if (!hostName) return E_OUTOFMEMORY;
  LONG result = 0;
  api_->vtbl->ShowDialog(api_, hostName.get(), &result);
  return S_OK;
}

HRESULT Host::ShowMessage(const HostString& text, const HostString& caption, LONG style,
                          HRESULT* hostResult) {
  LONG answer = 0;
  const HRESULT result = api_->vtbl->ShowMessage(api_, text.get(), caption.get(), style, &answer);
  if (hostResult != nullptr) *hostResult = result;
  return S_OK;
}

/*
 * Turns text views into host strings that live for one call, passes them through the HostApi table
 * and frees them on return. Reads share ReceiveNamed, and both forms of Write end in Join, so a
 * value made of parts needs no strings in between. Host keeps api_ without adding a reference, so
 * the interface must outlive it.
 */
#include "Frame/Host.h"

#include "Frame/Result.h"

namespace kvsuite {

HRESULT Host::Read(TextView name, HostString* value) {
  return ReceiveNamed(api_, &HostApiVtbl::GetProperty, name, value);
}

HRESULT Host::ReadLogged(TextView name, HostString* value) {
  KV_RETURN_IF_FAILED(Read(name, value));
  // A property MODE holding abc gives MODE = 'abc'. The third view points into `value`, which must
  // stay unchanged until Join has copied it.
  const TextView line[] = {name, Constant(KV_TEXT(" = '")), value->Text(), Constant(KV_TEXT("'"))};
  HostString hostLine = HostString::Join(line, sizeof line / sizeof line[0]);
  if (!hostLine) return E_OUTOFMEMORY;
  api_->vtbl->WriteLog(api_, hostLine.get());
  return S_OK;
}

HRESULT Host::ReadEquals(TextView name, TextView constant, bool* equal) {
  HostString value;
  KV_RETURN_IF_FAILED(Read(name, &value));
  return Equals(value, constant, equal);
}

HRESULT Host::Log(TextView text) { return WriteLogText(api_, text); }

HRESULT Host::Write(TextView name, TextView value) { return Write(name, &value, 1); }

HRESULT Host::Write(TextView name, const TextView* parts, UINT count) {
  HostString hostName = HostString::FromText(name);
  if (!hostName) return E_OUTOFMEMORY;
  // Both strings exist before the host is called, so running out of memory leaves the property
  // unwritten.
  HostString hostValue = HostString::Join(parts, count);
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

HRESULT Host::ShowMessage(const HostString& text, const HostString& caption, LONG style, HRESULT* hostResult) {
  LONG answer = 0;
  const HRESULT result = api_->vtbl->ShowMessage(api_, text.get(), caption.get(), style, &answer);
  if (hostResult != nullptr) *hostResult = result;
  return S_OK;
}

}  // namespace kvsuite

// The sample actions: read two named parameters and log them, test a fixed
// condition over them, and show a fixed message box. The two values are the
// only state that an action keeps for a later one; the host does not run
// actions concurrently, so they take no lock.
#include "Samples/Samples.h"

#include "Frame/Host.h"
#include "Frame/Result.h"

namespace {

HostString g_param1;
HostString g_param2;

constexpr char kMessageCaption[] = "DLL Action";

HRESULT ReadParameter(HostApiBasic* api, const WCHAR* name, HostString* value) {
  value->Reset();
  return ReceiveNamed(api, &HostApiBasicVtbl::GetValue, name, value);
}

HRESULT ValidateParameters(HostApiBasic* api) {
  KV_RETURN_IF_FAILED(ReadParameter(api, KV_TEXT("Param1"), &g_param1));
  KV_RETURN_IF_FAILED(ReadParameter(api, KV_TEXT("Param2"), &g_param2));
  WorkingText line;
  KV_RETURN_IF_FAILED(line.Append(KV_TEXT("KVSuiteExt_Validate: Param1: '")));
  KV_RETURN_IF_FAILED(line.Append(g_param1.Text()));
  KV_RETURN_IF_FAILED(line.Append(KV_TEXT("', Param2: '")));
  KV_RETURN_IF_FAILED(line.Append(g_param2.Text()));
  KV_RETURN_IF_FAILED(line.Append(KV_TEXT("'")));
  return WriteLogText(api, line.Text());
}

// Whether `value` equals one of two constants, the second compared only when
// the first does not match.
HRESULT EqualsEither(const HostString& value, const WCHAR* first, const WCHAR* second, bool* equal) {
  KV_RETURN_IF_FAILED(Equals(value, first, equal));
  if (*equal) return S_OK;
  return Equals(value, second, equal);
}

HRESULT EvaluateCondition(HostApiBasic* api, VARIANT_BOOL* verdict) {
  bool holds = false;
  KV_RETURN_IF_FAILED(EqualsEither(g_param1, KV_TEXT("blah"), KV_TEXT("test2"), &holds));
  if (holds) KV_RETURN_IF_FAILED(EqualsEither(g_param2, KV_TEXT("hello, world"), KV_TEXT("blah"), &holds));
  KV_RETURN_IF_FAILED(WriteLogText(api, ViewOf(holds ? KV_TEXT("KVSuiteExt_Evaluate: condition is true")
                                                     : KV_TEXT("KVSuiteExt_Evaluate: condition is false"))));
  *verdict = holds ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

void ReleaseSampleParameters() {
  g_param1.Reset();
  g_param2.Reset();
}

KV_EXPORT HRESULT KV_STDCALL KVSuiteExt_Validate(HostObject* host) {
  InterfaceRef<HostApiBasic> api;
  KV_RETURN_IF_FAILED(ObtainInterface(host, kHostApiBasicId, &api));
  return ValidateParameters(api.get());
}

KV_EXPORT HRESULT KV_STDCALL KVSuiteExt_Evaluate(HostObject* host, VARIANT_BOOL* verdict) {
  if (host == nullptr || verdict == nullptr) return E_POINTER;
  InterfaceRef<HostApiBasic> api;
  KV_RETURN_IF_FAILED(ObtainInterface(host, kHostApiBasicId, &api));
  return EvaluateCondition(api.get(), verdict);
}

// Returns what the host's message box reported, success or failure.
KV_EXPORT HRESULT KV_STDCALL ShowMessageBox(HostObject* host) {
  InterfaceRef<HostApi> api;
  KV_RETURN_IF_FAILED(ObtainInterface(host, kHostApiId, &api));
  HostString caption = HostString::FromNarrow(kMessageCaption);
  if (!caption) return E_OUTOFMEMORY;
  HostString text = HostString::FromText(KV_TEXT("Hello"));
  if (!text) return E_OUTOFMEMORY;
  HRESULT shown = S_OK;
  Host(api.get()).ShowMessage(text, caption, kMessageStylePlain, &shown);
  return shown;
}

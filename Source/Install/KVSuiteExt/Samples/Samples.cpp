// The sample actions: read two named parameters and log them, test a fixed
// condition over them, and show a fixed message box. The two values are the
// only state that an action keeps for a later one.
//
// The host runs one action at a time. A host that breaks that rule, or calls
// back into the module from one of its operations, must still find the
// module whole: every value is received into a local and only then stored,
// and every look at the two stored values holds the module lock, which is
// never held across a host call.
#include "Samples/Samples.h"

#include <new>
#include <utility>

#include "Frame/Host.h"
#include "Frame/Module.h"
#include "Frame/Result.h"

namespace kvsuite {

namespace {

struct SampleValues {
  HostString param1;
  HostString param2;
};

// Made on first use and destroyed only on unload: a module-wide object with
// a destructor would be destroyed at process termination too, when the
// string allocator's DLL may be gone already.
alignas(SampleValues) unsigned char g_valuesStorage[sizeof(SampleValues)];
bool g_valuesMade = false;

// Call with the module lock held.
SampleValues& Values() {
  if (!g_valuesMade) {
    new (g_valuesStorage) SampleValues();
    g_valuesMade = true;
  }
  return *std::launder(reinterpret_cast<SampleValues*>(g_valuesStorage));
}

constexpr char kMessageCaption[] = "DLL Action";

// Reads both parameters and logs them. Each kept value is emptied before the
// host is asked for it, and the answer is received into a local and stored
// only afterwards: a call that the host makes into the module meanwhile may
// store a value of its own, which the answer replaces, and nothing leaks.
// The lock is held between host calls only; each hold also does the next
// step's emptying (or joins the log line), as no host call lies between.
HRESULT ValidateParameters(HostApiBasic* api) {
  {
    ModuleLock lock;
    KV_RETURN_IF_FAILED(lock.status());
    Values().param1.Reset();
  }
  HostString first;
  KV_RETURN_IF_FAILED(ReceiveNamed(api, &HostApiBasicVtbl::GetValue, Constant(KV_TEXT("Param1")), &first));
  {
    ModuleLock lock;
    KV_RETURN_IF_FAILED(lock.status());
    SampleValues& values = Values();
    values.param1 = std::move(first);
    values.param2.Reset();
  }
  HostString second;
  KV_RETURN_IF_FAILED(ReceiveNamed(api, &HostApiBasicVtbl::GetValue, Constant(KV_TEXT("Param2")), &second));
  HostString line;
  {
    ModuleLock lock;
    KV_RETURN_IF_FAILED(lock.status());
    SampleValues& values = Values();
    values.param2 = std::move(second);
    const TextView parts[] = {Constant(KV_TEXT("KVSuiteExt_Validate: Param1: '")), values.param1.Text(),
                              Constant(KV_TEXT("', Param2: '")), values.param2.Text(), Constant(KV_TEXT("'"))};
    line = HostString::Join(parts, sizeof parts / sizeof parts[0]);
  }
  if (!line) return E_OUTOFMEMORY;
  api->vtbl->WriteLog(api, line.get());
  return S_OK;
}

// Whether `value` equals one of two constants, the second compared only when
// the first does not match.
HRESULT EqualsEither(const HostString& value, TextView first, TextView second, bool* equal) {
  KV_RETURN_IF_FAILED(Equals(value, first, equal));
  if (*equal) return S_OK;
  return Equals(value, second, equal);
}

HRESULT ConditionHolds(bool* holds) {
  ModuleLock lock;
  KV_RETURN_IF_FAILED(lock.status());
  const SampleValues& values = Values();
  KV_RETURN_IF_FAILED(EqualsEither(values.param1, Constant(KV_TEXT("blah")), Constant(KV_TEXT("test2")), holds));
  if (!*holds) return S_OK;
  return EqualsEither(values.param2, Constant(KV_TEXT("hello, world")), Constant(KV_TEXT("blah")), holds);
}

HRESULT EvaluateCondition(HostApiBasic* api, VARIANT_BOOL* verdict) {
  bool holds = false;
  KV_RETURN_IF_FAILED(ConditionHolds(&holds));
  KV_RETURN_IF_FAILED(WriteLogText(api, holds ? Constant(KV_TEXT("KVSuiteExt_Evaluate: condition is true"))
                                              : Constant(KV_TEXT("KVSuiteExt_Evaluate: condition is false"))));
  *verdict = holds ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

void ReleaseSampleParameters() {
  if (g_valuesMade) {
    Values().~SampleValues();
    g_valuesMade = false;
  }
  DeleteModuleLock();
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

}  // namespace kvsuite

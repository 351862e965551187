// The SetupHost's interfaces as the module sees them: tables of operations in
// fixed slot order, each taking the interface itself first. Slots the module
// never calls are kept as placeholders so that the named ones sit where the
// host puts them.
#pragma once

#include <cstddef>

#include "Frame/Platform.h"

namespace kvsuite {

struct HostObject;
struct HostApi;
struct HostApiBasic;

using HostSlot = void (*)();

struct HostObjectVtbl {
  HRESULT(KV_STDCALL* QueryInterface)(HostObject* self, const IID* iid, void** result);
  ULONG(KV_STDCALL* AddRef)(HostObject* self);
  ULONG(KV_STDCALL* Release)(HostObject* self);
};

struct HostObject {
  const HostObjectVtbl* vtbl;
};

struct HostApiVtbl {
  HRESULT(KV_STDCALL* QueryInterface)(HostApi* self, const IID* iid, void** result);  // 0
  ULONG(KV_STDCALL* AddRef)(HostApi* self);                                           // 1
  ULONG(KV_STDCALL* Release)(HostApi* self);                                          // 2
  HostSlot unused3[5];                                                                // 3-7
  HRESULT(KV_STDCALL* WriteLog)(HostApi* self, BSTR text);                            // 8
  HRESULT(KV_STDCALL* GetProperty)(HostApi* self, BSTR name, BSTR* value);            // 9
  HRESULT(KV_STDCALL* SetProperty)(HostApi* self, BSTR name, BSTR value);             // 10
  HostSlot unused11[4];                                                               // 11-14
  HRESULT(KV_STDCALL* ShowDialog)(HostApi* self, BSTR name, LONG* result);            // 15
  HRESULT(KV_STDCALL* ShowMessage)(HostApi* self, BSTR text, BSTR caption, LONG style,
                                   LONG* answer);  // 16
};

struct HostApi {
  const HostApiVtbl* vtbl;
};

struct HostApiBasicVtbl {
  HRESULT(KV_STDCALL* QueryInterface)(HostApiBasic* self, const IID* iid, void** result);  // 0
  ULONG(KV_STDCALL* AddRef)(HostApiBasic* self);                                           // 1
  ULONG(KV_STDCALL* Release)(HostApiBasic* self);                                          // 2
  HostSlot unused3[4];                                                                     // 3-6
  HRESULT(KV_STDCALL* GetValue)(HostApiBasic* self, BSTR name, BSTR* value);               // 7
  HRESULT(KV_STDCALL* WriteLog)(HostApiBasic* self, BSTR text);                            // 8
};

struct HostApiBasic {
  const HostApiBasicVtbl* vtbl;
};

// {68F98262-AAD3-4A0D-B564-AAD9E006CEA8}
constexpr IID kHostApiId = {0x68F98262, 0xAAD3, 0x4A0D, {0xB5, 0x64, 0xAA, 0xD9, 0xE0, 0x06, 0xCE, 0xA8}};
// {BAFAEAED-08C6-4679-B94E-487A4D89DE63}
constexpr IID kHostApiBasicId = {0xBAFAEAED, 0x08C6, 0x4679, {0xB9, 0x4E, 0x48, 0x7A, 0x4D, 0x89, 0xDE, 0x63}};

// Style of a message box: the OK button with the warning icon, or alone.
constexpr LONG kMessageStyleWarning = 48;
constexpr LONG kMessageStylePlain = 0;

// The signature of every exported action but KVSuiteExt_Evaluate.
using ExportedAction = HRESULT(KV_STDCALL*)(HostObject* host);

#define KV_SLOT_OFFSET(type, member) (offsetof(type, member) / sizeof(void*))
static_assert(KV_SLOT_OFFSET(HostApiVtbl, WriteLog) == 8, "WriteLog is slot 8");
static_assert(KV_SLOT_OFFSET(HostApiVtbl, GetProperty) == 9, "GetProperty is slot 9");
static_assert(KV_SLOT_OFFSET(HostApiVtbl, SetProperty) == 10, "SetProperty is slot 10");
static_assert(KV_SLOT_OFFSET(HostApiVtbl, ShowDialog) == 15, "ShowDialog is slot 15");
static_assert(KV_SLOT_OFFSET(HostApiVtbl, ShowMessage) == 16, "ShowMessage is slot 16");
static_assert(KV_SLOT_OFFSET(HostApiBasicVtbl, GetValue) == 7, "GetValue is slot 7");
static_assert(KV_SLOT_OFFSET(HostApiBasicVtbl, WriteLog) == 8, "WriteLog is slot 8");

}  // namespace kvsuite

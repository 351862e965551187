/*
 * Answers the module's calls with fixed values while recording what the checks later read. Each
 * operation passes through Arrive, which may first run the armed action on this same host, so the
 * module is entered again before the outer call has its answer. Broken rules are only noted in a
 * list, and the run goes on. Nothing here is locked, so threads that run at once each need a host
 * of their own.
 */
#include "Hostile/HostileHost.h"

#include "Support/Module.h"
#include "Support/TestPlatform.h"
#include "setuphostsim/Text.h"

namespace hostile {

const Operation kOperations[9] = {
    Operation::kQueryInterface, Operation::kAddRef,      Operation::kRelease,
    Operation::kWriteLog,       Operation::kGetProperty, Operation::kSetProperty,
    Operation::kShowDialog,     Operation::kShowMessage, Operation::kGetValue,
};

const char* NameOf(Operation operation) {
  // Indexed by the enumerator's value, so the order must follow Operation exactly.
  static const char* const kNames[] = {"QueryInterface", "AddRef",     "Release",     "WriteLog", "GetProperty",
                                       "SetProperty",    "ShowDialog", "ShowMessage", "GetValue"};
  return kNames[static_cast<int>(operation)];
}

std::vector<Entry> ModuleEntries() {
  std::vector<Entry> entries;
  for (const sim::ActionRow& row : sim::Actions()) entries.push_back({&row, module::Entry(row.name)});
  return entries;
}

HRESULT Call(const Entry& entry, kvsuite::HostObject* host, VARIANT_BOOL* verdict) {
  return sim::CallAction(*entry.row, entry.address, host, verdict);
}

void HostileHost::CallBackFrom(Operation operation, const Entry& action) {
  armed_ = true;
  trigger_ = operation;
  action_ = action;
}

void HostileHost::Arrive(Operation operation) {
  if (!armed_ || callingBack_ || operation != trigger_) return;
  // Set for the whole nested call: operations that the inner action triggers pass straight
  // through, which limits the nesting to one level.
  callingBack_ = true;
  ++callsBack_;
  VARIANT_BOOL verdict = 0;
  Call(action_, object(), &verdict);
  callingBack_ = false;
}

void HostileHost::Check(bool holds, const char* fault) {
  if (!holds) faults_.emplace_back(fault);
}

HRESULT HostileHost::QueryInterface(sim::Interface, const IID* iid, void** result) {
  Arrive(Operation::kQueryInterface);
  *result = nullptr;
  if (*iid == kvsuite::kHostApiId) *result = api();
  if (*iid == kvsuite::kHostApiBasicId) *result = basic();
  if (*result == nullptr) return E_NOINTERFACE;
  // Both interfaces share this one count; a refused request leaves it as it was.
  ++references_;
  return S_OK;
}

ULONG HostileHost::AddRef(sim::Interface) {
  Arrive(Operation::kAddRef);
  return static_cast<ULONG>(++references_);
}

ULONG HostileHost::Release(sim::Interface) {
  // A surplus release is noted but still counted, taking 0 to -1. A later AddRef would bring that
  // back to 0, so only the fault list is sure to show it.
  Check(references_ > 0, "releases a reference it does not hold");
  --references_;
  Arrive(Operation::kRelease);
  return static_cast<ULONG>(references_);
}

HRESULT HostileHost::WriteLog(sim::Interface, BSTR text) {
  Check(text != nullptr, "logs a null string");
  // Stored before the call back, so a line logged by the inner action replaces this one.
  if (text != nullptr) lastLog_ = sim::FromHost(text);
  Arrive(Operation::kWriteLog);
  return S_OK;
}

// Every checkbox ticked, every feature requested and not installed, both
// sample values set: the answers that make the actions do the most.
HRESULT HostileHost::Answer(BSTR name, BSTR* value, bool values) {
  Check(name != nullptr, "asks with a null name");
  Check(*value == nullptr, "hands over a receiving string that is not empty");
  if (name == nullptr) return E_INVALIDARG;
  const std::u16string asked = sim::FromHost(name);
  const auto endsWith = [&](const std::u16string& ending) {
    // The size test must come first: for a name of 6 characters and an ending of 13, the unsigned
    // subtraction would wrap and compare would throw.
    return asked.size() >= ending.size() && asked.compare(asked.size() - ending.size(), ending.size(), ending) == 0;
  };
  std::u16string answer = u"true";
  if (values) {
    answer = asked == u"Param1" ? u"blah" : u"hello, world";
  } else if (endsWith(u".installState")) {
    answer = u"0";
  } else if (endsWith(u".actionState")) {
    answer = u"install";
  }
  *value = testplatform::AllocForModule(answer);
  return S_OK;
}

HRESULT HostileHost::GetProperty(BSTR name, BSTR* value) {
  // The call back runs before Answer looks at the receiving string, so that check also covers what
  // the inner action did.
  Arrive(Operation::kGetProperty);
  return Answer(name, value, /*values=*/false);
}

HRESULT HostileHost::GetValue(BSTR name, BSTR* value) {
  Arrive(Operation::kGetValue);
  return Answer(name, value, /*values=*/true);
}

HRESULT HostileHost::SetProperty(BSTR name, BSTR value) {
  Check(name != nullptr && value != nullptr, "writes with a null string");
  Arrive(Operation::kSetProperty);
  return S_OK;
}

HRESULT HostileHost::ShowDialog(BSTR name, LONG* result) {
  Check(name != nullptr, "opens a dialog without a name");
  // The result slot is checked before the call back and filled after it.
  Check(*result == 0, "hands over a dialog result that is not 0");
  Arrive(Operation::kShowDialog);
  *result = 1;
  return S_OK;
}

HRESULT HostileHost::ShowMessage(BSTR text, BSTR caption, LONG, LONG* answer) {
  Check(text != nullptr && caption != nullptr, "shows a message with a null string");
  Check(*answer == 0, "hands over a message answer that is not 0");
  Arrive(Operation::kShowMessage);
  *answer = 1;
  return S_OK;
}

}  // namespace hostile

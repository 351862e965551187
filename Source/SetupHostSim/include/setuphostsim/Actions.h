// The module's actions as a SetupHost knows them: the one list that the
// simulator, the fuzzer, the benchmarks and the allocation sweep read. The
// unit tests keep a list of their own and check this one and the module's
// export table against it; README.md here says what to touch for a new one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Frame/HostApi.h"

namespace sim {

// How an action is called: with the host object alone, or with the host
// object and the address of a 16-bit verdict.
enum class ActionShape { kHostOnly, kHostAndVerdict };

struct ActionRow {
  const char* name;  // the plain export name
  ActionShape shape;
  const char* role;     // validation, click, set-up, dialog, summary, sample
  const char* feature;  // the feature whose checkbox a click handler serves, or null
  const char* summary;  // one line for people
};

struct ActionList {
  const ActionRow* rows;
  std::size_t count;
  const ActionRow* begin() const { return rows; }
  const ActionRow* end() const { return rows + count; }
};

// In the order of the module's export list.
ActionList Actions();
// By exact export name; null when the module has no such action.
const ActionRow* FindAction(std::string_view name);
// The click handler that serves a checkbox property ("TAVROWS"); null if none does.
const ActionRow* FindClickHandler(std::u16string_view checkbox);
// The checkbox property a click handler serves; empty for other actions.
std::string CheckboxServed(const ActionRow& action);

using VerdictAction = HRESULT(KV_STDCALL*)(kvsuite::HostObject* host, VARIANT_BOOL* verdict);

// Calls an action's entry point in its shape; `verdict` reaches only an
// action that takes one, whatever it is (null included).
HRESULT CallAction(const ActionRow& action, void* entry, kvsuite::HostObject* host, VARIANT_BOOL* verdict);

}  // namespace sim

// A SetupHost that breaks the rules a well-behaved one keeps: it calls back
// into the module from inside any of its operations, and several of them run
// actions on several threads at once. Its answers are fixed and make the
// actions take their long paths (every checkbox ticked, every feature
// requested and not installed, both sample values set); it keeps only what
// the checks need: references held, calls made back, calls that broke a rule
// of the frame.
#pragma once

#include <string>
#include <vector>

#include "setuphostsim/Actions.h"
#include "setuphostsim/Host.h"

namespace hostile {

enum class Operation {
  kQueryInterface,
  kAddRef,
  kRelease,
  kWriteLog,
  kGetProperty,
  kSetProperty,
  kShowDialog,
  kShowMessage,
  kGetValue,
};
const char* NameOf(Operation operation);
extern const Operation kOperations[9];

// An action of the module with its entry point, found by its export name.
struct Entry {
  const sim::ActionRow* row;
  void* address;
};
// Every action of the simulator's list in the loaded module.
std::vector<Entry> ModuleEntries();
// Calls the action on `host` with a verdict of its own where it takes one.
HRESULT Call(const Entry& entry, kvsuite::HostObject* host, VARIANT_BOOL* verdict);

class HostileHost : public sim::Host {
 public:
  HostileHost() = default;

  // From now on, each `operation` that arrives while no call back is running
  // first calls `action` on this same host object.
  void CallBackFrom(Operation operation, const Entry& action);

  long references() const { return references_; }
  unsigned callsBack() const { return callsBack_; }
  // What broke a rule of the frame: an unemptied receiving string, a null or
  // unterminated string argument, a result slot not 0 beforehand.
  const std::vector<std::string>& faults() const { return faults_; }
  // The last line written to the log.
  const std::u16string& lastLog() const { return lastLog_; }

 private:
  HRESULT QueryInterface(sim::Interface through, const IID* iid, void** result) override;
  ULONG AddRef(sim::Interface through) override;
  ULONG Release(sim::Interface through) override;
  HRESULT WriteLog(sim::Interface through, BSTR text) override;
  HRESULT GetProperty(BSTR name, BSTR* value) override;
  HRESULT SetProperty(BSTR name, BSTR value) override;
  HRESULT ShowDialog(BSTR name, LONG* result) override;
  HRESULT ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) override;
  HRESULT GetValue(BSTR name, BSTR* value) override;

  void Arrive(Operation operation);
  void Check(bool holds, const char* fault);
  HRESULT Answer(BSTR name, BSTR* value, bool values);

  bool armed_ = false;
  Operation trigger_ = Operation::kQueryInterface;
  Entry action_ = {nullptr, nullptr};
  bool callingBack_ = false;
  long references_ = 0;
  unsigned callsBack_ = 0;
  std::vector<std::string> faults_;
  std::u16string lastLog_;
};

}  // namespace hostile

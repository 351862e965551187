// A test double of the SetupHost: the simulator's host object with HostApi
// and HostApiBasic. Every call is recorded in order with its arguments; the
// property store can hold absent, empty or any other values; references are
// counted.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "setuphostsim/Host.h"

struct HostCall {
  std::string operation;
  std::vector<std::string> arguments;  // UTF-8
  bool operator==(const HostCall& other) const { return operation == other.operation && arguments == other.arguments; }
};
std::ostream& operator<<(std::ostream& out, const HostCall& call);
using HostCalls = std::vector<HostCall>;
// A sequence as GoogleTest shows it in a failure: one call to a line, numbered
// from 1, so that two long sequences can be compared by eye.
void PrintTo(const HostCalls& calls, std::ostream* out);

class FakeHost : public sim::Host {
 public:
  FakeHost() = default;

  // Property store (GetProperty, SetProperty). A name that is not set is absent.
  void Set(const std::string& name, const std::string& value);
  void SetWide(const std::string& name, const std::u16string& value);
  void Unset(const std::string& name);
  std::optional<std::string> Get(const std::string& name) const;
  std::optional<std::u16string> GetWide(const std::string& name) const;
  // Values that HostApiBasic's GetValue answers.
  void SetValue(const std::string& name, const std::string& value);

  // Behaviour.
  bool refuseHostApi = false;
  bool refuseHostApiBasic = false;
  // QueryInterface reports failure but still hands out the interface.
  bool failingQueryResult = false;
  // What every operation returns, and ShowMessage in particular.
  HRESULT operationResult = S_OK;
  HRESULT showMessageResult = S_OK;
  // GetProperty and GetValue leave the receiving string empty.
  bool answerNothing = false;

  // The calls in order, without QueryInterface, AddRef and Release unless asked.
  HostCalls Calls(bool withReferences = false) const;
  std::vector<std::string> Log() const;
  void ClearCalls() { calls_.clear(); }
  // References held on the host's interfaces beyond the test's own.
  long References() const { return references_ - 1; }
  // Receiving strings that were not empty when handed to the host.
  int NonEmptyReceivers() const { return nonEmptyReceivers_; }
  // Records a non-host event (a registry open, say) in the call sequence.
  void Note(const std::string& operation, const std::string& argument);

 private:
  using Store = std::map<std::u16string, std::u16string>;

  HRESULT QueryInterface(sim::Interface through, const IID* iid, void** result) override;
  ULONG AddRef(sim::Interface through) override;
  ULONG Release(sim::Interface through) override;
  HRESULT WriteLog(sim::Interface through, BSTR text) override;
  HRESULT GetProperty(BSTR name, BSTR* value) override;
  HRESULT SetProperty(BSTR name, BSTR value) override;
  HRESULT ShowDialog(BSTR name, LONG* result) override;
  HRESULT ShowMessage(BSTR text, BSTR caption, LONG style, LONG* answer) override;
  HRESULT GetValue(BSTR name, BSTR* value) override;

  HRESULT Receive(const char* operation, const Store& store, BSTR name, BSTR* value);
  void Record(const std::string& operation, std::vector<std::string> arguments);

  Store properties_;
  Store values_;
  HostCalls calls_;
  long references_ = 1;
  int nonEmptyReceivers_ = 0;
};

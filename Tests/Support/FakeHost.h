// A test double of the SetupHost: the host object with its HostApi and
// HostApiBasic interfaces on static tables of operations. Every call is
// recorded in order with its arguments; the property store can hold absent,
// empty or any other values; references are counted.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Frame/HostApi.h"

struct HostCall {
  std::string operation;
  std::vector<std::string> arguments;  // UTF-8
  bool operator==(const HostCall& other) const {
    return operation == other.operation && arguments == other.arguments;
  }
};
std::ostream& operator<<(std::ostream& out, const HostCall& call);
using HostCalls = std::vector<HostCall>;

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  HostObject* object() { return &object_.face; }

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

  struct Face {
    const void* vtbl;
    FakeHost* owner;
  };

 private:
  friend struct FakeHostOperations;
  void Record(const std::string& operation, std::vector<std::string> arguments);

  struct ObjectFace {
    HostObject face;
    FakeHost* owner;
  } object_;
  struct ApiFace {
    HostApi face;
    FakeHost* owner;
  } api_;
  struct BasicFace {
    HostApiBasic face;
    FakeHost* owner;
  } basic_;

  std::map<std::u16string, std::u16string> properties_;
  std::map<std::u16string, std::u16string> values_;
  HostCalls calls_;
  long references_ = 1;
  int nonEmptyReceivers_ = 0;
};

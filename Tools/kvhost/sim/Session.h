// One loaded module, one SetupHost and one computer: what a `run` or a
// scenario plays on, one action at a time.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Catalog.h"
#include "Computer.h"
#include "Host.h"
#include "setuphostsim/Module.h"

namespace kvhost {

// How the host object behaves towards one action.
struct HostBehaviour {
  bool nullHost = false;  // the action receives no host object at all
  bool refuseHostApi = false;
  bool refuseHostApiBasic = false;
};

struct ActionRun {
  const sim::ActionRow* action = nullptr;
  HRESULT result = S_OK;
  std::vector<Event> events;
  PropertyJournal written;  // what the action wrote, as it was before
  // Run over the buffers of an earlier run: whether it did what that run did
  // (its observed events the same, event for event; its result aside).
  bool repeated = false;
  // And whether its events were those of that run, kind and name, place for place.
  bool sameNames = false;
};

// Loads the module at `modulePath`, a bare file name counting as one in the
// working directory. Throws InputError "cannot load the module PATH: why", in words.
void LoadModule(sim::Module* module, const std::string& modulePath);

class Session {
 public:
  // Loads the module and puts it on the simulated computer, or on the real one;
  // throws InputError when it cannot.
  void Open(const std::string& modulePath, bool realComputer);
  // The module linked into the program itself (a fuzzer), on the simulated computer.
  void OpenProgram();
  bool Exports(const sim::ActionRow& action) const { return EntryOf(action) != nullptr; }

  void SetComputer(const Computer& computer);
  const Computer& computer() const { return computer_; }
  bool realComputer() const { return real_; }
  Properties& properties() { return host_.properties(); }

  // The user (or the SetupHost) sets a property: not a call of the module.
  Event UserSet(const std::u16string& name, const std::optional<std::u16string>& value);
  ActionRun Run(const sim::ActionRow& action, const HostBehaviour& behaviour);
  // The same into `run`, whose buffers are reused: for callers that run many cases.
  void Run(const sim::ActionRow& action, const HostBehaviour& behaviour, ActionRun* run);

 private:
  void Attach(const std::string& modulePath, bool realComputer);
  // The module's function for the action, looked up once; null if it does not export it.
  void* EntryOf(const sim::ActionRow& action) const;

  sim::Module module_;
  SimulatedHost host_;
  Computer computer_;
  bool real_ = false;
  mutable std::unordered_map<const sim::ActionRow*, void*> entries_;
  mutable const sim::ActionRow* lastAction_ = nullptr;  // the last one looked up, and its function
  mutable void* lastEntry_ = nullptr;
};

}  // namespace kvhost

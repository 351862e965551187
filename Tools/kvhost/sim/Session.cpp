#include "Session.h"

#include "Errors.h"
#include "ModuleExits.h"
#include "ModuleFile.h"
#include "Running.h"
#include "Text.h"

namespace kvhost {

namespace {

std::string Plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 || n == -1 ? one : many);
}

}  // namespace

void LoadModule(sim::Module* module, const std::string& modulePath) {
  // A bare file name is a file here: the loaders would search their library paths for it.
  const bool bare = modulePath.find_first_of("/\\") == std::string::npos;
  const std::string path = bare ? "./" + modulePath : modulePath;
  std::string reason;
  const Place place("loading the module " + modulePath);
  if (const std::string damage = ModuleDamage(path); !damage.empty()) {
    throw InputError("cannot load the module " + modulePath + ": " + damage);
  }
  if (!module->Load(path, &reason)) {
    throw InputError("cannot load the module " + modulePath + ": " + WhyNotLoaded(path, reason));
  }
}

void Session::Open(const std::string& modulePath, bool realComputer) {
  LoadModule(&module_, modulePath);
  Attach(modulePath, realComputer);
}

void Session::OpenProgram() {
  std::string reason;
  if (!module_.LoadProgram(&reason)) throw InputError("cannot open the program itself: " + reason);
  Attach("the program", /*realComputer=*/false);
}

void Session::Attach(const std::string& modulePath, bool realComputer) {
  real_ = realComputer;
  simulation::Attach(module_, modulePath, realComputer);
  // A key the module opens is one more event of the action that runs, if any.
  simulation::ObserveKeyOpens([this](std::u16string_view subKey, const std::string& outcome) {
    host_.Record(Event::Kind::kRegistry, subKey, nullptr, 0, outcome);
  });
  GuardExits(module_);
  simulation::Use(computer_);
}

void Session::SetComputer(const Computer& computer) {
  computer_ = computer;
  simulation::Use(computer_);
}

// Changes the map directly, so nothing is journalled or recorded; the caller receives the event
// and decides where it goes.
Event Session::UserSet(const std::u16string& name, const std::optional<std::u16string>& value) {
  if (value) {
    properties()[name] = *value;
  } else {
    properties().erase(name);
  }
  return Event::Property(Event::Kind::kUserSet, name, value);
}

void* Session::EntryOf(const sim::ActionRow& action) const {
  // Many cases of one action come one after the other.
  if (&action == lastAction_) return lastEntry_;
  const auto [at, added] = entries_.emplace(&action, nullptr);
  if (added) at->second = module_.Find(action.name);
  lastAction_ = &action;
  lastEntry_ = at->second;
  return at->second;
}

ActionRun Session::Run(const sim::ActionRow& action, const HostBehaviour& behaviour) {
  ActionRun run;
  Run(action, behaviour, &run);
  return run;
}

void Session::Run(const sim::ActionRow& action, const HostBehaviour& behaviour, ActionRun* into) {
  ActionRun& run = *into;
  run.action = &action;
  run.result = S_OK;
  run.written.clear();
  host_.RecordInto(&run.events);  // over the last run's events, their buffers used again
  host_.JournalInto(&run.written);
  host_.Refuse(behaviour.refuseHostApi, behaviour.refuseHostApiBasic);
  const long referencesBefore = host_.ReferencesHeld();
  const long keysBefore = simulation::OpenKeys();

  kvsuite::HostObject* object = behaviour.nullHost ? nullptr : host_.object();
  VARIANT_BOOL verdict = 0;
  {
    const ModuleCall call(action.name);
    run.result = sim::CallAction(action, EntryOf(action), object, &verdict);
  }
  if (action.shape == sim::ActionShape::kHostAndVerdict && SUCCEEDED(run.result)) {
    host_.Record(Event::Verdict(verdict));
  }

  host_.Refuse(false, false);
  // A module that keeps references or keys beyond its call is at fault: say so.
  if (const long kept = host_.ReferencesHeld() - referencesBefore; kept != 0) {
    host_.Record(
        Event::Note(kept > 0 ? "the module kept " + Plural(kept, "reference", "references") + " to the host"
                             : "the module released " + Plural(-kept, "reference", "references") + " it did not hold"));
  }
  if (const long open = simulation::OpenKeys() - keysBefore; open != 0) {
    host_.Record(Event::Note("the module left " + Plural(open, "registry key", "registry keys") + " open"));
  }
  host_.RecordInto(nullptr);
  host_.JournalInto(nullptr);
  run.repeated = host_.Repeated();
  run.sameNames = host_.SameNames();
}

}  // namespace kvhost

// The sides of a diff: each a module explored here or explore's JSON read
// back, and both explored over one space.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Explore.h"
#include "Session.h"
#include "setuphostsim/Actions.h"

namespace kvhost {

// One side of a diff: a module, explored here, or explore's JSON.
class DiffSide {
 public:
  // A file whose name ends in .json is read as explore's output; any other is
  // loaded as a module. Throws InputError when it cannot be.
  explicit DiffSide(const std::string& file);
  ~DiffSide();
  DiffSide(const DiffSide&) = delete;
  DiffSide& operator=(const DiffSide&) = delete;

  const std::string& file() const { return file_; }
  // The explorations that the JSON holds; null for a module.
  const std::vector<Exploration>* loaded() const { return module_ ? nullptr : &loaded_; }
  // The JSON's exploration of the action, to read or to take; null for a module or an action the JSON lacks.
  Exploration* Loaded(const std::string& action);
  // The module exports the action, or the JSON holds it.
  bool Has(const sim::ActionRow& action) const;
  // A module's action explored, over `space` where given (with the cases of
  // `known`, an exploration of this side's, not run again); the JSON's
  // exploration of it (an empty one, without inputs, if the file lacks it).
  Exploration Explore(const sim::ActionRow& action, const ExploreOptions& options, const std::vector<Input>* space,
                      const Exploration* known = nullptr);

 private:
  std::string file_;
  bool module_ = true;
  std::vector<Exploration> loaded_;
  std::unique_ptr<Session> session_;
};

// Both sides' explorations of `actions` over one space: a module beside
// explore's JSON over the inputs the JSON gives, two modules over every input
// that either reads. With no actions named, every action that either side
// has, of the 23; one named that neither has is an InputError, since nothing
// would be compared.
std::pair<std::vector<Exploration>, std::vector<Exploration>> ExploreBoth(DiffSide& a, DiffSide& b,
                                                                          std::vector<const sim::ActionRow*> actions,
                                                                          ExploreOptions options);

}  // namespace kvhost

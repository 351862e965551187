#include "DiffSide.h"

#include <algorithm>

#include "Errors.h"
#include "ExploreReader.h"
#include "Files.h"
#include "Text.h"

namespace kvhost {

namespace {

bool Varied(InputKind kind) { return kind != InputKind::kWindows && kind != InputKind::kLanguage; }

// A's inputs, then those only B reads, then the Windows version and the language.
std::vector<Input> Union(const std::vector<Input>& a, const std::vector<Input>& b) {
  std::vector<Input> inputs;
  std::vector<Input> computer;
  for (const Input& input : a) (Varied(input.kind) ? inputs : computer).push_back(input);
  for (const Input& input : b) {
    if (!Varied(input.kind)) continue;
    bool known = false;
    for (const Input& mine : inputs) known = known || mine.name == input.name;
    if (!known) inputs.push_back(input);
  }
  inputs.insert(inputs.end(), computer.begin(), computer.end());
  return inputs;
}

}  // namespace

DiffSide::DiffSide(const std::string& file) : file_(file) {
  const std::string suffix = ".json";
  module_ = file.size() < suffix.size() || Lower(file.substr(file.size() - suffix.size())) != suffix;
  if (module_) {
    session_ = std::make_unique<Session>();
    session_->Open(file, /*realComputer=*/false);
    return;
  }
  loaded_ = ReadExplorations(ReadWholeFile(file), file);
}

DiffSide::~DiffSide() = default;

Exploration DiffSide::Explore(const sim::ActionRow& action, const ExploreOptions& options,
                              const std::vector<Input>* space, const Exploration* known) {
  return kvhost::Explore(*session_, action, options, space, known);
}

Exploration* DiffSide::Loaded(const std::string& action) {
  if (module_) return nullptr;
  for (Exploration& exploration : loaded_) {
    if (exploration.action == action) return &exploration;
  }
  return nullptr;
}

bool DiffSide::Has(const sim::ActionRow& action) const {
  return module_ ? session_->Exports(action) : ExplorationOf(loaded_, action.name) != nullptr;
}

std::pair<std::vector<Exploration>, std::vector<Exploration>> ExploreBoth(DiffSide& a, DiffSide& b,
                                                                          std::vector<const sim::ActionRow*> actions,
                                                                          ExploreOptions options) {
  const std::vector<Exploration>* json = a.loaded() != nullptr ? a.loaded() : b.loaded();
  if (actions.empty()) {
    // Every action either side has: one that a side lacks differs as a whole.
    for (const sim::ActionRow* action : AllActions()) {
      if (a.Has(*action) || b.Has(*action)) actions.push_back(action);
    }
  }
  // A module is explored with the bound the JSON was made with, so both run the same cases.
  if (json != nullptr && !json->empty() && json->front().maxCases != 0) options.maxCases = json->front().maxCases;

  std::pair<std::vector<Exploration>, std::vector<Exploration>> both;
  both.first.reserve(actions.size());
  both.second.reserve(actions.size());
  for (std::size_t k = 0; k < actions.size(); ++k) {
    const sim::ActionRow* action = actions[k];
    const bool inA = a.Has(*action);
    const bool inB = b.Has(*action);
    if (!inA && !inB) {
      throw InputError("neither side has " + std::string(action->name) + ": " + a.file() + " and " + b.file() +
                       " lack it, so nothing would be compared");
    }
    Exploration* fromA = a.Loaded(action->name);
    Exploration* fromB = b.Loaded(action->name);
    // The JSON's exploration is moved out where no later action named asks for it again.
    const bool last = std::find(actions.begin() + static_cast<std::ptrdiff_t>(k) + 1, actions.end(), action) ==
                      actions.end();
    const auto given = [last](Exploration* loaded) { return last ? std::move(*loaded) : *loaded; };
    if (!inA || !inB) {
      // Explored on one side only: the comparison says so.
      if (inA) both.first.push_back(fromA != nullptr ? given(fromA) : a.Explore(*action, options, nullptr));
      if (inB) both.second.push_back(fromB != nullptr ? given(fromB) : b.Explore(*action, options, nullptr));
      continue;
    }
    if (fromA != nullptr && fromB != nullptr) {
      both.first.push_back(given(fromA));
      both.second.push_back(given(fromB));
    } else if (fromA != nullptr) {
      Exploration explored = b.Explore(*action, options, &fromA->inputs);
      both.first.push_back(given(fromA));
      both.second.push_back(std::move(explored));
    } else if (fromB != nullptr) {
      both.first.push_back(a.Explore(*action, options, &fromB->inputs));
      both.second.push_back(given(fromB));
    } else {
      Exploration left = a.Explore(*action, options, nullptr);
      Exploration right = b.Explore(*action, options, nullptr);
      if (!(left.inputs == right.inputs)) {
        const std::vector<Input> space = Union(left.inputs, right.inputs);
        // Each side's own cases stand in the joint space, and only the others run; a side whose inputs are
        // that space already has run them all.
        if (!left.settled || !(left.inputs == space)) left = a.Explore(*action, options, &space, &left);
        if (!right.settled || !(right.inputs == space)) right = b.Explore(*action, options, &space, &right);
      }
      both.first.push_back(std::move(left));
      both.second.push_back(std::move(right));
    }
  }
  return both;
}

}  // namespace kvhost

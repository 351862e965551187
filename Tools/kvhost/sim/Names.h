// The names users type, in a scenario or on the command line, each found in
// the catalog or refused with one InputError that lists what the name can be,
// or names the one meant when it is a letter or a case away.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "Catalog.h"
#include "setuphostsim/Actions.h"

namespace kvhost {

const sim::ActionRow& ActionNamed(const std::string& name);
std::size_t ProductNamed(const std::string& name);
WORD LanguageNamed(const std::string& name);
VersionRow WindowsNamed(const std::string& name);

// A host property that is neither a feature's (its checkbox, its two states)
// nor a sample action's parameter: the pages' and the summaries'.
struct PropertyRow {
  const char* name;
  const char* use;  // for people: who reads or writes it
};
Table<PropertyRow> OtherProperties();

// Every property kvhost knows: each feature's checkbox, action state and
// install state, in the order of the feature table, then OtherProperties().
const std::vector<std::string>& KnownProperties();
// The checkboxes that a click handler serves.
std::vector<std::string> Checkboxes();

// The name among `names` that `name` most likely meant: the same but for
// case, or a few letters away (inserted, left out, changed or swapped, about
// one in five); empty when none is that near.
std::string Nearest(const std::string& name, const std::vector<std::string>& names);
// " (did you mean NAME?)" for the nearest of `names`, or `otherwise`.
std::string DidYouMean(const std::string& name, const std::vector<std::string>& names,
                       const std::string& otherwise = "");
// Throws InputError "unknown property "NAME" (did you mean ...?)" unless
// kvhost knows the property or it is one of `extra`, the properties of the
// user's own that a scenario's "extraProperties" or run's --extra-property
// name on purpose; `extraWay` says which of the two, where no name is near.
void CheckPropertyName(const std::string& name, const std::set<std::string>& extra, const std::string& extraWay);

}  // namespace kvhost

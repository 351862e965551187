// What `kvhost list` shows: the module's actions, found in the loaded module,
// and every name that a scenario can use: the products with their registry
// keys, the features with their properties, the languages and the Windows
// versions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "JsonText.h"

namespace kvhost {

struct Listing {
  std::string text;
  Json json;
  std::vector<std::string> missing;  // actions the module does not export
};

// The sections asked for (actions, products, features, properties, languages, windows),
// all of them when none is; `exports` tells whether the module has an action.
// Throws InputError for a section it does not know.
Listing MakeListing(const std::vector<std::string>& sections, const std::function<bool(const char*)>& exports);

}  // namespace kvhost

/*
 * Turns a typed name into its catalog entry, or throws an InputError that quotes the name and says
 * what is accepted. Each function makes one lookup and checks for a missing result before
 * dereferencing it, so a caller that gets a return value has a real entry.
 */
#include "Names.h"

#include <optional>

#include "Errors.h"

namespace kvhost {

const sim::ActionRow& ActionNamed(const std::string& name) {
  const sim::ActionRow* action = sim::FindAction(name);
  if (action == nullptr) throw InputError("unknown action \"" + name + "\" (kvhost list shows the module's actions)");
  return *action;
}

std::size_t ProductNamed(const std::string& name) {
  const std::optional<std::size_t> product = FindProduct(name);
  // Tests whether there is a result, not its value: index 0 is a product too.
  if (!product) throw InputError("unknown product \"" + name + "\" (one of " + ProductChoices() + ")");
  return *product;
}

WORD LanguageNamed(const std::string& name) {
  const std::optional<WORD> language = FindLanguage(name);
  if (!language) {
    throw InputError("unknown language \"" + name +
                     "\" (a name such as de, de-AT or zh-TW, or a language id such as 0x0C07; kvhost list languages "
                     "shows the names)");
  }
  return *language;
}

VersionRow WindowsNamed(const std::string& name) {
  const std::optional<VersionRow> version = FindWindowsVersion(name);
  if (!version) throw InputError("unknown Windows version \"" + name + "\" (one of " + WindowsChoices() + ")");
  return *version;
}

}  // namespace kvhost

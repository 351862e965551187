/*
 * Prints the listing of the loaded module and reports the actions it lacks. The listing is printed
 * in full first; missing exports then go to the console as one problem line and turn the exit
 * status into kUnmet.
 */
#include <string>

#include "Commands.h"
#include "Console.h"
#include "Errors.h"
#include "Listing.h"
#include "Session.h"
#include "setuphostsim/Module.h"

namespace kvhost {

ExitStatus ListCommand(const Options& options, Console& console) {
  sim::Module module;
  LoadModule(&module, options.module);
  const Listing listing =
      MakeListing(options.arguments, [&module](const char* name) { return module.Find(name) != nullptr; });
  console.Out(options.json ? Printed(listing.json) + "\n" : listing.text);
  if (listing.missing.empty()) return ExitStatus::kDone;
  std::string missing;
  for (const std::string& name : listing.missing) missing += (missing.empty() ? "" : ", ") + name;
  console.Problem("the module does not export " + missing);
  return ExitStatus::kUnmet;
}

}  // namespace kvhost

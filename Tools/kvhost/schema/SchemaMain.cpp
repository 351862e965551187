// Writes the scenario files' JSON Schema to standard output; the build keeps
// it in the repository and ships it beside kvhost.
#include <cstdio>

#include "ScenarioSchema.h"

int main() {
  const std::string text = kvhost::Layout(kvhost::ScenarioSchema());
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}

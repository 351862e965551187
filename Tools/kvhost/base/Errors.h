// kvhost's one error: bad input from the user, thrown where it is found and
// caught once, by the command that was given (cli/Commands.cpp).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "Text.h"

namespace kvhost {

// Bad input from the user: a command line or a scenario file. The message is
// one line for each problem and says where. It is kept as Plain shows it: a name that holds a
// NUL or a line feed stays whole and on the line (what() ends at a NUL).
struct InputError : std::runtime_error {
  explicit InputError(const std::string& message) : std::runtime_error(Plain(message)) {}
  // Several problems found at once (the mistakes of one file): a line each,
  // each kept as Plain shows it, so that a line feed only parts two problems.
  explicit InputError(const std::vector<std::string>& problems) : std::runtime_error(Lines(problems)) {}

 private:
  static std::string Lines(const std::vector<std::string>& problems) {
    std::vector<std::string> lines;
    for (const std::string& problem : problems) lines.push_back(Plain(problem));
    return Join(lines, "\n");
  }
};

}  // namespace kvhost

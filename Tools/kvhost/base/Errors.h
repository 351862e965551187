// kvhost's one error: bad input from the user, thrown where it is found and
// caught once, by the command that was given (cli/Commands.cpp).
#pragma once

#include <stdexcept>
#include <string>

#include "Text.h"

namespace kvhost {

// Bad input from the user: a command line or a scenario file. The message is
// one line and says where. It is kept as Plain shows it: a name that holds a
// NUL or a line feed stays whole and on the line (what() ends at a NUL).
struct InputError : std::runtime_error {
  explicit InputError(const std::string& message) : std::runtime_error(Plain(message)) {}
};

}  // namespace kvhost

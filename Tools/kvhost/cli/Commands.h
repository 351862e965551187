// kvhost's commands, a row each: the command line's subcommands and their
// help, the names its messages list, and dispatch all read this one table.
// Adding a command is a row here and a file of its own that defines its handler.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "ExitStatus.h"

namespace kvhost {

// Declared, not included: the command line reads this table, and the
// printers behind the console are no part of it.
class Console;

struct CommandRow {
  const char* name;
  const char* help;
  const char* positional;  // its name in the help
  const char* positionalHelp;
  const char* more;  // a second positional, or null
  const char* moreHelp;
  // What its exit statuses 0 and 1 mean (null: it never ends with 1). Every
  // command ends with 2 for bad input, and with 70, 71 or 124 for a run that did not finish (ExitStatus.h).
  const char* done;
  const char* verdict;
  // Carries the command out; throws InputError for what stops it.
  ExitStatus (*run)(const Options& options, Console& console);
};

const std::vector<CommandRow>& Commands();
// The row of that name, or null.
const CommandRow* CommandNamed(const std::string& name);
// "list, run, play, explore or diff".
std::string CommandNames();
// The help's lines on the exit statuses: of that command, or with null of
// every command (status 1 for each command that has one).
std::string ExitStatusHelp(const CommandRow* command);

// The handlers, each in the file of its name.
ExitStatus ListCommand(const Options& options, Console& console);
ExitStatus RunCommand(const Options& options, Console& console);
ExitStatus PlayCommand(const Options& options, Console& console);
ExitStatus ExploreCommand(const Options& options, Console& console);
ExitStatus DiffCommand(const Options& options, Console& console);

}  // namespace kvhost

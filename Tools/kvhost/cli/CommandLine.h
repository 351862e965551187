// kvhost's command line, read through CLI11: the commands of the command
// table (Commands.h), their options, per-command help and the version.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Computer.h"
#include "Session.h"

namespace kvhost {

enum class ColourChoice { kAuto, kAlways, kNever };

struct Options {
  std::string command;  // a name of the command table: list, run, play, explore or diff
  // list: the sections to show; run: the action, then NAME=VALUE; play: the
  // scenario files; explore: the actions; diff: A and B, then the actions.
  std::vector<std::string> arguments;
  std::string module;
  bool realComputer = false;
  bool json = false;
  bool quiet = false;
  bool update = false;
  bool check = false;  // with update: nothing written, what would change said
  // play: the rows of the decision tables reached, the share to hold a run to, a folder for the rows missed
  bool coverage = false;
  std::optional<double> failUnder;
  std::string missingFolder;
  std::string junit;  // a file, or "-" for standard output
  std::string html;   // play: the run, explore: the tables, as an HTML page written to this file
  ColourChoice colour = ColourChoice::kAuto;
  ComputerChange computer;
  HostBehaviour host;
  std::set<std::string> extraProperties;  // run: NAME=VALUE names that kvhost does not know, on purpose
  // explore and diff
  std::string format;         // text, markdown, csv, json; empty for text
  bool allLanguages = false;  // every language of the string table
  std::size_t maxCases = 0;   // 0: explore's own bound
  // diff
  bool rows = false;                 // each change's rows listed under it
  bool cases = false;                // each differing case listed too
  std::optional<std::size_t> width;  // the columns a line may take, 0 for no limit; none: the terminal's
  // run, play, explore, diff: the longest one call of an action may take, 0 for no limit; none: the default
  std::optional<std::chrono::seconds> timeLimit;
};

// What the command line asks for: a command to carry out, or a text to print
// (help, the version) and nothing else.
struct CommandLine {
  Options options;
  const struct CommandRow* command = nullptr;  // the row of options.command (Commands.h)
  std::string text;
};

// The arguments after the program's name, as UTF-8. Throws InputError, one
// line that ends by saying where the help is, for a command line that kvhost
// cannot follow.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace kvhost

#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "Commands.h"
#include "Errors.h"
#include "Names.h"
#include "setuphostsim/Text.h"

#ifndef KV_VERSION
#error "the build passes kvhost's version as KV_VERSION"
#endif

namespace kvhost {

namespace {

// AddOption picks the kind of CLI11 option from `value` and `repeatable`: a flag when `value` is
// null, a list when repeatable, else a single text.
struct OptionRow {
  const char* name;
  const char* value;  // the value's name in the help; null for a flag
  bool repeatable;
  // Shown in the program's own help. Every option may stand before the
  // command as well as after it; the others are listed by their commands.
  bool beforeCommand;
  // The names of the commands that take the option, separated by single spaces, because BelongsTo
  // looks for a name with a space on each side.
  const char* commands;
  const char* help;
};

constexpr OptionRow kOptions[] = {
    {"--module", "FILE", false, true, "list run play explore", "the module to load (default: the one next to kvhost)"},
    {"--json", nullptr, false, true, "list run play explore diff", "print JSON instead of text"},
    {"--real-computer", nullptr, false, true, "run play", "let the module see the machine kvhost runs on"},
    {"--color", "WHEN", false, true, "run play diff",
     "colour the trace or the diff: auto (on a terminal, unless NO_COLOR is set), always or never"},
    {"--installed", "PRODUCT", true, false, "run", "a product whose registry key is present (repeatable)"},
    {"--access-denied", "PRODUCT", true, false, "run", "a product whose key refuses access (repeatable)"},
    {"--windows", "VERSION", false, false, "run", "xp, 7, 10... or NT numbers such as 5.1 (default: 10)"},
    {"--language", "LANGUAGE", false, false, "run",
     "de, de-AT, ja, ru... or a language id such as 0x0C07 (default: en-US)"},
    {"--null-host", nullptr, false, false, "run", "call the action without a host object"},
    {"--refuse", "INTERFACE", true, false, "run", "the host object does not offer HostApi or HostApiBasic"},
    {"--extra-property", "NAME", true, false, "run",
     "a property of your own that kvhost does not know, set on purpose (repeatable)"},
    {"--junit", "FILE", false, false, "play", "also write a JUnit report; - writes it to standard output instead"},
    {"--quiet", nullptr, false, false, "play", "print only the failures and the closing count"},
    {"--update", nullptr, false, false, "play", "rewrite each scenario's expectations from what the module does"},
    {"--check", nullptr, false, false, "play",
     "with --update: write nothing, say what --update would change, exit 1 if it would change anything"},
    {"--coverage", nullptr, false, false, "play",
     "count the rows of explore's decision tables that the steps reach, and list those they miss"},
    {"--fail-under", "PERCENT", false, false, "play",
     "exit 1 when fewer of the decision tables' rows are reached (implies --coverage)"},
    {"--write-missing", "FOLDER", false, false, "play",
     "write a scenario for each row not reached into this folder (implies --coverage)"},
    {"--html", "FILE", false, false, "play explore",
     "also write the run (play) or the decision tables (explore) as one self-contained HTML page"},
    // explore and diff
    {"--format", "FORMAT", false, false, "explore diff",
     "explore: text, markdown, csv or json; diff: text or json (default: text)"},
    {"--all-languages", nullptr, false, false, "explore diff",
     "each case in every language of the module's string table (default: en-US only)"},
    {"--max-cases", "N", false, false, "explore diff",
     "the most cases an action runs in full; a larger space is bounded (default: 100000)"},
    {"--rows", nullptr, false, false, "diff", "also list under each change its rows: their inputs and lines"},
    {"--cases", nullptr, false, false, "diff", "also list each differing case with its inputs, its lines whole"},
    {"--width", "COLUMNS", false, false, "diff",
     "cut longer lines to this width; 0 shows them whole (default: the terminal's, else 100)"},
    {"--time-limit", "SECONDS", false, false, "run play explore diff",
     "the longest one action may run before kvhost stops with exit status 124 (default: 60; 0: no limit)"},
};

constexpr const char* kProductsHelp =
    "Products: workstation, kiosk, server, admin-tools. `kvhost list` shows every name a scenario can use.\n";

// The added spaces make whole names match: " run play " contains " play ", while a bare search
// would also accept a fragment such as "lay".
bool BelongsTo(const OptionRow& row, const std::string& command) {
  return (" " + std::string(row.commands) + " ").find(" " + command + " ") != std::string::npos;
}

// Null for a name outside the table. The caller that dereferences the result passes names that
// came from kOptions.
const OptionRow* OptionNamed(const std::string& name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// The text begins with a space so that it can be appended directly to a message. An empty command
// points to the program's own help.
std::string Hint(const std::string& command) {
  return command.empty() ? " (kvhost --help shows the commands and options)"
                         : " (kvhost " + command + " --help shows its options)";
}

// What CLI11 collected, by option name, across the program and its commands.
struct Given {
  // CLI11's options hold pointers and references to elements of these maps until the parse is
  // over. A std::map leaves its elements in place as others are added; a container that moves them
  // would leave those options dangling.
  std::map<std::string, std::vector<std::string>> values;  // repeatable options, in the order given
  std::map<std::string, std::string> value;                // the others
  std::map<std::string, bool> flags;
  std::multimap<std::string, CLI::Option*> options;   // each option in every place it can stand
  std::map<std::string, CLI::Option*> beforeCommand;  // as given before the command
  std::vector<std::string> positionals;
  // The first positional of a command that also has `more`. Apply puts it ahead of the positionals
  // for run.
  std::string action;

  // Adds up the places, so "--windows 7 run --windows 10" counts 2, although each CLI11 option saw
  // its own just once.
  std::size_t Count(const std::string& name) const {
    std::size_t count = 0;
    for (auto [at, end] = options.equal_range(name); at != end; ++at) count += at->second->count();
    return count;
  }
};

void AddOption(CLI::App* app, const OptionRow& row, Given* given) {
  CLI::Option* option = nullptr;
  if (row.value == nullptr) {
    // Both places share one bool, so the flag takes effect before the command as well as after it.
    option = app->add_flag(row.name, given->flags[row.name], row.help);
  } else if (row.repeatable) {
    // Appended, not assigned: the same option may stand before and after the command.
    std::vector<std::string>* values = &given->values[row.name];
    // CLI11 lets an option with a vector value take several arguments in a row. Without
    // allow_extra_args(false), "--installed kiosk Name" would swallow Name, which belongs to the
    // positionals; now each value needs its own --installed.
    option = app->add_option_function<std::vector<std::string>>(
                    row.name,
                    [values](const std::vector<std::string>& more) {
                      values->insert(values->end(), more.begin(), more.end());
                    },
                    row.help)
                 ->allow_extra_args(false);
  } else {
    // CLI11 would refuse a second one in its words; kvhost says it in its own.
    option = app->add_option(row.name, given->value[row.name], row.help)
                 ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  // Replaces CLI11's own type name in the help. A flag is left out because its `value` is null.
  if (row.value != nullptr) option->type_name(row.value);
  given->options.emplace(row.name, option);
  // The app without a parent is the program itself; its copies are kept apart for the check
  // against the chosen command.
  if (app->get_parent() == nullptr) {
    given->beforeCommand[row.name] = option;
    // An empty group hides the option from the help, but CLI11 still parses it.
    if (!row.beforeCommand) option->group("");  // listed by its commands' help
  }
}

// The value of an option that takes one, given once at most.
std::string Single(const Given& given, const char* name, const std::string& command) {
  // TakeLast has already dropped the earlier value, so the repetition shows in the count alone. An
  // option that was not given yields an empty text, which Apply treats as no choice.
  if (given.Count(name) > 1) throw InputError(std::string(name) + " is given twice" + Hint(command));
  return given.value.at(name);
}

// A decimal number from `least` to `most`, else InputError: what it takes, then the text given.
std::size_t Number(const std::string& text, unsigned long long least, unsigned long long most, const char* takes) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  // strtoull skips spaces and accepts a sign, turning "-1" into a huge number, so the first
  // character must be a digit; this also refuses an empty text. "12x" fails because `end` stops at
  // the x, and an overflowing number comes back as the largest value, which is above `most`.
  if (text[0] < '0' || text[0] > '9' || *end != '\0' || value < least || value > most) {
    throw InputError(std::string(takes) + ", not \"" + text + "\"");
  }
  return static_cast<std::size_t>(value);
}

// A property given on the command line reaches the module as text: bytes
// that are not UTF-8 are refused, as a scenario file's are, not run as U+FFFD.
void RefuseIllFormed(const std::string& argument) {
  const std::size_t at = sim::ToUtf16(argument).firstIllFormed;
  if (at == sim::Converted<std::u16string>::kWellFormed) return;
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(argument[at]));
  throw InputError("the argument " + argument + " is not well-formed UTF-8 at byte " + std::to_string(at + 1) + " (" +
                   byte + "): a property's name and value are text, as in a scenario file");
}

// Both options share `namedBy`, which holds the words that first named each product. "--installed
// kiosk --access-denied kiosk" is therefore refused, just like the same option given twice, and
// the message quotes both.
void ApplyProducts(const Given& given, Options* options) {
  std::array<std::string, kProductCount> namedBy;
  for (const auto& [option, state] : {std::pair{"--installed", ProductState::kInstalled},
                                      std::pair{"--access-denied", ProductState::kAccessDenied}}) {
    for (const std::string& name : given.values.at(option)) {
      const std::size_t product = ProductNamed(name);
      const std::string as = std::string(option) + " " + name;
      if (!namedBy[product].empty()) {
        throw InputError("the product " + std::string(Products().begin()[product].id) +
                         " is given twice: " + namedBy[product] + " and " + as);
      }
      namedBy[product] = as;
      options->computer.products[product] = state;
    }
  }
}

void Apply(const Given& given, const std::string& command, Options* options) {
  options->module = Single(given, "--module", command);
  options->json = given.flags.at("--json");
  options->realComputer = given.flags.at("--real-computer");
  options->quiet = given.flags.at("--quiet");
  options->update = given.flags.at("--update");
  options->check = given.flags.at("--check");
  options->coverage = given.flags.at("--coverage");
  if (const std::string floor = Single(given, "--fail-under", command); !floor.empty()) {
    char* end = nullptr;
    const double percent = std::strtod(floor.c_str(), &end);
    if (floor[0] < '0' || floor[0] > '9' || *end != '\0' || percent > 100) {
      throw InputError("--fail-under takes a share of the rows from 0 to 100 (percent), not \"" + floor + "\"");
    }
    options->failUnder = percent;
  }
  options->missingFolder = Single(given, "--write-missing", command);
  // A floor or a folder for the rows missed asks for the coverage too.
  options->coverage = options->coverage || options->failUnder || !options->missingFolder.empty();
  options->host.nullHost = given.flags.at("--null-host");
  options->junit = Single(given, "--junit", command);
  options->html = Single(given, "--html", command);
  const std::string colour = Single(given, "--color", command);
  if (colour == "always") {
    options->colour = ColourChoice::kAlways;
  } else if (colour == "never") {
    options->colour = ColourChoice::kNever;
  } else if (!colour.empty() && colour != "auto") {
    throw InputError("--color is auto, always or never, not \"" + colour + "\"");
  }
  ApplyProducts(given, options);
  if (const std::string windows = Single(given, "--windows", command); !windows.empty()) {
    options->computer.windows = WindowsNamed(windows);
  }
  if (const std::string language = Single(given, "--language", command); !language.empty()) {
    options->computer.language = LanguageNamed(language);
  }
  for (const std::string& name : given.values.at("--refuse")) {
    if (name == "HostApi") {
      options->host.refuseHostApi = true;
    } else if (name == "HostApiBasic") {
      options->host.refuseHostApiBasic = true;
    } else {
      throw InputError("unknown interface \"" + name + "\" (HostApi or HostApiBasic)");
    }
  }
  // explore and diff
  options->format = Single(given, "--format", command);
  options->allLanguages = given.flags.at("--all-languages");
  if (const std::string bound = Single(given, "--max-cases", command); !bound.empty()) {
    options->maxCases = Number(bound, 1, 100000000, "--max-cases takes a number from 1 to 100000000");
  }
  options->rows = given.flags.at("--rows");
  options->cases = given.flags.at("--cases");
  if (const std::string width = Single(given, "--width", command); !width.empty()) {
    options->width = Number(width, 0, 100000, "--width takes a number of columns from 0 (lines whole) to 100000");
  }
  if (const std::string limit = Single(given, "--time-limit", command); !limit.empty()) {
    options->timeLimit = std::chrono::seconds(
        Number(limit, 0, 86400, "--time-limit takes a number of seconds from 0 (no limit) to 86400"));
  }
  const std::vector<std::string>& extra = given.values.at("--extra-property");
  options->extraProperties = std::set<std::string>(extra.begin(), extra.end());
  if (command == "run" && !given.action.empty()) options->arguments.push_back(given.action);
  for (const std::string& argument : given.positionals) {
    if (command == "run") RefuseIllFormed(argument);
    options->arguments.push_back(argument);
  }
}

// Combinations that cannot work, each said once.
void CheckCombinations(const Given& given, const Options& options) {
  if (options.realComputer) {
    for (const char* name : {"--installed", "--access-denied", "--windows", "--language"}) {
      if (given.Count(name) > 0) {
        throw InputError(std::string(name) +
                         " describes the simulated computer; --real-computer uses the machine instead");
      }
    }
    if (options.update) {
      throw InputError(
          "--update writes what the module does on the simulated computer; it does not take --real-computer");
    }
  }
  if (options.check && !options.update) throw InputError("--check checks what --update would change: give both");
  if (options.coverage && options.realComputer) {
    throw InputError(
        "--coverage places the steps in the tables of the simulated computer; it does not take "
        "--real-computer");
  }
  if (options.junit == "-" && options.json) {
    throw InputError("--json and --junit - both want standard output: write the report to a file");
  }
}

// The command the arguments name, found as CLI11 finds it: the first argument
// that is neither an option nor an option's value. Empty where help or the
// version is asked for, or where no command is named: then every command is
// built, for the program's own help and its messages.
std::string CommandIn(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help" || arg == "--version") return "";
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 1 && arg[0] == '-') {
      const OptionRow* row = OptionNamed(arg);
      if (row != nullptr && row->value != nullptr) ++i;  // its value follows
      continue;
    }
    return CommandNamed(arg) != nullptr ? arg : "";
  }
  return "";
}

// The option stands among the arguments, alone or with its value ("--html=FILE").
bool Mentioned(const std::vector<std::string>& args, const std::string& name) {
  for (const std::string& arg : args) {
    if (arg.compare(0, name.size(), name) == 0 && (arg.size() == name.size() || arg[name.size()] == '=')) return true;
  }
  return false;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CLI::App app{
      "kvhost: the SetupHost on your desk. It loads the module as the suite installer's setup engine does "
      "and shows everything the module does, on a simulated computer.",
      "kvhost"};
  app.allow_extras();
  // Options start with a dash on every system: "/work/a.json" is a file under Wine.
  app.allow_windows_style_options(false);
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", std::string("kvhost ") + KV_VERSION, "print kvhost's version and exit");
  app.footer(kProductsHelp + ExitStatusHelp(nullptr));
  const std::shared_ptr<CLI::FormatterBase> formatter = app.get_formatter();
  formatter->column_width(30);
  formatter->label("SUBCOMMAND", "COMMAND");
  formatter->label("Positionals", "Arguments");

  Given given;
  // Only the command given is built, with its options: building all five was
  // most of a short run. Before the command stand its options, those the
  // program's help lists, and any other that is given (to be refused by name).
  const std::string named = CommandIn(args);
  for (const OptionRow& row : kOptions) {
    if (named.empty() || row.beforeCommand || BelongsTo(row, named) || Mentioned(args, row.name)) {
      AddOption(&app, row, &given);
    }
  }
  for (const CommandRow& command : Commands()) {
    if (!named.empty() && named != command.name) continue;
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    sub->group("Commands");
    sub->allow_extras();
    sub->fallthrough();
    sub->set_help_flag("-h,--help", "print this help and exit");
    sub->footer(kProductsHelp + ExitStatusHelp(&command));
    if (command.more != nullptr) {
      sub->add_option(command.positional, given.action, command.positionalHelp)->type_name("");
      sub->add_option(command.more, given.positionals, command.moreHelp)->type_name("");
    } else {
      sub->add_option(command.positional, given.positionals, command.positionalHelp)->type_name("");
    }
    for (const OptionRow& row : kOptions) {
      if (BelongsTo(row, command.name)) AddOption(sub, row, &given);
    }
  }
  // Every option name has a place to land, whichever command is chosen.
  for (const OptionRow& row : kOptions) {
    given.values[row.name];
    given.value[row.name];
    given.flags[row.name];
  }

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  auto chosen = [&app]() -> std::string {
    const std::vector<CLI::App*> subcommands = app.get_subcommands();
    return subcommands.empty() ? std::string() : subcommands[0]->get_name();
  };
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return {{}, nullptr, app.help()};
  } catch (const CLI::CallForVersion& version) {
    return {{}, nullptr, std::string(version.what()) + "\n"};
  } catch (const CLI::ParseError& error) {
    throw InputError(error.what() + Hint(chosen()));
  }

  const std::string command = chosen();
  for (const std::string& extra : app.remaining(true)) {
    if (extra.size() < 2 || extra[0] != '-') {
      if (command.empty()) throw InputError("unknown command \"" + extra + "\" (" + CommandNames() + ")");
      throw InputError("unexpected argument \"" + extra + "\"" + Hint(command));
    }
    // Every known option is read wherever it stands: what is left is unknown.
    throw InputError("unknown option " + extra.substr(0, extra.find('=')) + Hint(command));
  }
  if (command.empty()) throw InputError("no command: " + CommandNames() + Hint(command));
  for (const auto& [name, option] : given.beforeCommand) {
    if (option->count() > 0 && !BelongsTo(*OptionNamed(name), command)) {
      throw InputError(name + " is not an option of " + command + Hint(command));
    }
  }

  CommandLine line;
  line.options.command = command;
  line.command = CommandNamed(command);
  Apply(given, command, &line.options);
  CheckCombinations(given, line.options);
  if (line.options.module.empty()) line.options.module = sim::Module::NextToProgram();
  return line;
}

}  // namespace kvhost

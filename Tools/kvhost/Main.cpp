// kvhost: loads the module, plays the SetupHost's part around it on a
// simulated computer, and shows what the module did.
//   kvhost list
//   kvhost run ACTION [NAME=VALUE]... [computer and host options]
//   kvhost play SCENARIO... [--json] [--junit FILE]
//   kvhost --version
// Exit status: 0 done, 1 an unmet expectation (or a missing action), 2 bad input.
#include <cstdio>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "Catalog.h"
#include "Files.h"
#include "Play.h"
#include "Scenario.h"
#include "Session.h"
#include "Text.h"
#include "Trace.h"

namespace {

constexpr const char* kUsage =
    "usage: kvhost [--module FILE] [--real-computer] COMMAND ...\n"
    "\n"
    "  kvhost list                         the module's actions\n"
    "  kvhost run ACTION [NAME=VALUE]...   one action on properties given as NAME=VALUE\n"
    "      --installed PRODUCT             a product whose key is present (repeatable)\n"
    "      --access-denied PRODUCT         a product whose key refuses access (repeatable)\n"
    "      --windows VERSION               xp, 7, 10... or NT numbers such as 5.1 (default 10)\n"
    "      --language LANGUAGE             en-US, de, es, fr, it, ja, ko, pt, zh-TW, zh-CN or a language id\n"
    "      --null-host                     call the action without a host object\n"
    "      --refuse INTERFACE              the host object does not offer HostApi or HostApiBasic\n"
    "  kvhost play SCENARIO...             play scenario files and check what they expect\n"
    "      --junit FILE                    also write a JUnit report\n"
    "\n"
    "  --json                              the trace as JSON instead of text\n"
    "  --module FILE                       the module to load (default: the one next to kvhost)\n"
    "  --real-computer                     let the module see the machine kvhost runs on\n"
    "  --version                           kvhost's version, that of the module it ships with\n"
    "\n"
    "products: workstation, kiosk, server, admin-tools\n"
    "exit status: 0 done, 1 an unmet expectation, 2 bad input or no module\n";

struct Options {
  std::string command;
  std::vector<std::string> arguments;
  std::string module;
  bool realComputer = false;
  bool json = false;
  std::string junit;
  ComputerChange computer;
  HostBehaviour host;
  std::vector<std::string> given;  // the options used, to check they fit the command
};

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// One line, whatever the message holds.
void PrintError(const std::string& line) {
  std::string text = "kvhost: " + Utf8(Utf16(line));
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  text += "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

struct OptionRow {
  const char* name;
  bool takesValue;
  const char* commands;  // the commands it belongs to, space-separated
  void (*apply)(Options& options, const std::string& value);
};

const OptionRow kOptions[] = {
    {"--module", true, "list run play", [](Options& o, const std::string& v) { o.module = v; }},
    {"--real-computer", false, "run play", [](Options& o, const std::string&) { o.realComputer = true; }},
    {"--json", false, "list run play", [](Options& o, const std::string&) { o.json = true; }},
    {"--junit", true, "play", [](Options& o, const std::string& v) { o.junit = v; }},
    {"--installed", true, "run",
     [](Options& o, const std::string& v) { o.computer.products[ProductNamed(v)] = ProductState::kInstalled; }},
    {"--access-denied", true, "run",
     [](Options& o, const std::string& v) { o.computer.products[ProductNamed(v)] = ProductState::kAccessDenied; }},
    {"--windows", true, "run", [](Options& o, const std::string& v) { o.computer.windows = WindowsNamed(v); }},
    {"--language", true, "run", [](Options& o, const std::string& v) { o.computer.language = &LanguageNamed(v); }},
    {"--null-host", false, "run", [](Options& o, const std::string&) { o.host.nullHost = true; }},
    {"--refuse", true, "run",
     [](Options& o, const std::string& v) {
       if (v == "HostApi") {
         o.host.refuseHostApi = true;
       } else if (v == "HostApiBasic") {
         o.host.refuseHostApiBasic = true;
       } else {
         throw InputError("unknown interface \"" + v + "\" (HostApi or HostApiBasic)");
       }
     }},
};

Options ParseCommandLine(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      if (options.command.empty()) {
        options.command = arg;
      } else {
        options.arguments.push_back(arg);
      }
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionRow* row = nullptr;
    for (const OptionRow& candidate : kOptions) {
      if (name == candidate.name) row = &candidate;
    }
    if (row == nullptr) throw InputError("unknown option " + name + " (kvhost --help shows the options)");
    std::string value;
    if (row->takesValue && equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (row->takesValue) {
      if (i + 1 == args.size()) throw InputError(name + " needs a value");
      value = args[++i];
    } else if (equals != std::string::npos) {
      throw InputError(name + " takes no value");
    }
    row->apply(options, value);
    options.given.push_back(name);
  }
  if (options.command.empty()) throw InputError("no command: list, run or play (kvhost --help shows the usage)");
  if (options.command != "list" && options.command != "run" && options.command != "play") {
    throw InputError("unknown command \"" + options.command + "\" (list, run or play)");
  }
  for (const std::string& name : options.given) {
    for (const OptionRow& row : kOptions) {
      if (name == row.name && (" " + std::string(row.commands) + " ").find(" " + options.command + " ") == std::string::npos) {
        throw InputError(name + " is not an option of " + options.command);
      }
    }
  }
  for (const std::string& name : options.given) {
    for (const char* computerOption : {"--installed", "--access-denied", "--windows", "--language"}) {
      if (options.realComputer && name == computerOption) {
        throw InputError(name + " describes the simulated computer; --real-computer uses the machine instead");
      }
    }
  }
  if (options.module.empty()) options.module = sim::Module::NextToProgram();
  return options;
}

int List(const Options& options) {
  if (!options.arguments.empty()) throw InputError("list takes no arguments");
  sim::Module module;
  std::string reason;
  if (!module.Load(options.module, &reason)) throw InputError("cannot load the module " + options.module + ": " + reason);
  std::string text;
  std::string missing;
  Json json = Json::array();
  for (const sim::ActionRow& action : sim::Actions()) {
    if (module.Find(action.name) == nullptr) {
      missing += (missing.empty() ? "" : ", ") + std::string(action.name);
      continue;
    }
    char line[256];
    std::snprintf(line, sizeof line, "%-26s %-11s %s\n", action.name, action.role, action.summary);
    text += line;
    json.push_back({{"name", action.name}, {"role", action.role}, {"summary", action.summary}});
  }
  Print(options.json ? json.dump(2) + "\n" : text);
  if (missing.empty()) return 0;
  PrintError("the module does not export " + missing);
  return 1;
}

void OpenSession(Session& session, const Options& options) {
  std::string error;
  if (!session.Open(options.module, options.realComputer, &error)) throw InputError(error);
}

int RunOne(const Options& options) {
  if (options.arguments.empty()) throw InputError("run needs an action (kvhost list shows them)");
  const sim::ActionRow& action = ActionNamed(options.arguments[0]);
  PropertyList properties;
  for (std::size_t i = 1; i < options.arguments.size(); ++i) {
    const std::string& argument = options.arguments[i];
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos || equals == 0) {
      throw InputError("expected a property as NAME=VALUE, not \"" + argument + "\"");
    }
    properties.emplace_back(Utf16(argument.substr(0, equals)), Utf16(argument.substr(equals + 1)));
  }
  Computer computer;
  options.computer.ApplyTo(&computer);

  Session session;
  OpenSession(session, options);
  if (!session.Exports(action)) throw InputError("the module does not export " + std::string(action.name));
  session.SetComputer(computer);
  for (const auto& [name, value] : properties) session.UserSet(name, value);
  const Properties before = session.properties();
  const ActionRun run = session.Run(action, options.host);
  const std::vector<Change> changes = Changes(before, session.properties());
  const std::string computerText = options.realComputer ? "the real one kvhost runs on" : Describe(computer);

  if (options.json) {
    Json json = {{"action", action.name}, {"computer", computerText}, {"properties", Json::object()}};
    for (const auto& [name, value] : properties) json["properties"][Utf8(name)] = ValueJson(value);
    json["events"] = Json::array();
    for (const Event& event : run.events) json["events"].push_back(EventJson(event));
    json["result"] = ResultName(run.result);
    json["changed"] = ChangesJson(changes);
    Print(json.dump(2) + "\n");
    return 0;
  }
  std::string text = "== " + std::string(action.name) + "\n   computer " + computerText + "\n";
  for (const auto& [name, value] : properties) text += "   start    " + Utf8(name) + " = " + ValueText(value) + "\n";
  Print(text + FormatRun(run, "   ") + FormatChanges(changes, "   "));
  return 0;
}

int PlayAll(const Options& options) {
  if (options.arguments.empty()) throw InputError("play needs at least one scenario file");
  // Every file is read and checked before anything is played.
  std::vector<Scenario> scenarios;
  for (const std::string& path : options.arguments) scenarios.push_back(LoadScenario(path));

  std::vector<ScenarioResult> results;
  for (const Scenario& scenario : scenarios) {
    // A fresh module for each scenario: the sample actions remember values between calls.
    Session session;
    OpenSession(session, options);
    for (const Step& step : scenario.steps) {
      if (step.action != nullptr && !session.Exports(*step.action)) {
        throw InputError(scenario.file + ": the module does not export " + step.action->name);
      }
    }
    if (!options.json) Print(FormatHeading(scenario, options.realComputer));
    results.push_back(Play(session, scenario, [&](const ScenarioResult& soFar, std::size_t step) {
      if (!options.json) Print(FormatStep(soFar, step));
    }));
    if (!options.json) Print(FormatEnd(results.back()));
    if (!results.back().passed()) PrintError(UnmetLine(results.back()));
  }
  if (!options.junit.empty() && !WriteWholeFile(options.junit, JunitReport(results))) {
    throw InputError("cannot write the JUnit report " + options.junit);
  }
  if (options.json) Print(ResultsJson(results).dump(2) + "\n");
  for (const ScenarioResult& result : results) {
    if (!result.passed()) return 1;
  }
  return 0;
}

int Main(const std::vector<std::string>& args) {
#if defined(_WIN32)
  // Bytes as they are: UTF-8 text and line feeds without carriage returns.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      Print(kUsage);
      return 0;
    }
    if (arg == "--version") {
      Print("kvhost " KVHOST_VERSION "\n");
      return 0;
    }
  }
  try {
    const Options options = ParseCommandLine(args);
    if (options.command == "list") return List(options);
    if (options.command == "run") return RunOne(options);
    return PlayAll(options);
  } catch (const InputError& error) {
    PrintError(error.what());
    return 2;
  }
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(reinterpret_cast<const char16_t*>(argv[i])));
  return Main(args);
}
#else
int main(int argc, char** argv) { return Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif

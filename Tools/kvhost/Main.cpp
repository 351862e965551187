// kvhost: loads the module, plays the SetupHost's part around it on a
// simulated computer, and shows what the module did.
//   kvhost list [SECTION]...
//   kvhost run ACTION [NAME=VALUE]... [computer and host options]
//   kvhost play SCENARIO... [--json] [--junit FILE] [--html FILE] [--quiet] [--update]
//   kvhost explore [ACTION]... [--format FORMAT] [--all-languages] [--html FILE]
//   kvhost diff A B [ACTION]...
// Exit status: 0 done, 1 an unmet expectation (or a missing action), 2 bad
// input, a module that cannot be loaded or output that cannot be written;
// 70 a crash (Crash.h).
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Console.h"
#include "Crash.h"
#include "EventJson.h"
#include "ExploreCommand.h"
#include "Files.h"
#include "HtmlReport.h"
#include "JsonText.h"
#include "Junit.h"
#include "Listing.h"
#include "Play.h"
#include "Record.h"
#include "RunJson.h"
#include "RunTrace.h"
#include "Scenario.h"
#include "Session.h"
#include "Text.h"
#include "Trace.h"

namespace {

constexpr int kDone = 0;
constexpr int kUnmet = 1;
constexpr int kBadInput = 2;

Paint PaintFor(const Options& options, Console& console) {
  const bool on = UseColour(options.colour, console.outputTerminal(), std::getenv("NO_COLOR"));
  return Paint{on && (options.colour == ColourChoice::kAlways || console.EnableColour())};
}

int List(const Options& options, Console& console) {
  sim::Module module;
  std::string error;
  if (!LoadModule(&module, options.module, &error)) throw InputError(error);
  const Listing listing =
      MakeListing(options.arguments, [&module](const char* name) { return module.Find(name) != nullptr; });
  console.Out(options.json ? Printed(listing.json) + "\n" : listing.text);
  if (listing.missing.empty()) return kDone;
  std::string missing;
  for (const std::string& name : listing.missing) missing += (missing.empty() ? "" : ", ") + name;
  console.Problem("the module does not export " + missing);
  return kUnmet;
}

void OpenSession(Session& session, const Options& options) {
  std::string error;
  if (!session.Open(options.module, options.realComputer, &error)) throw InputError(error);
}

int RunOne(const Options& options, Console& console) {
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
  const ActionRun run = session.Run(action, options.host);
  const std::vector<Change> changes = Changes(run.written, session.properties());

  if (options.json) {
    Json json = {{"format", kJsonFormat},
                 {"action", action.name},
                 {"computer", options.realComputer ? RealComputerJson() : ComputerJson(computer)},
                 {"properties", Json::object()}};
    for (const auto& [name, value] : properties) json["properties"][Utf8(name)] = ValueJson(value);
    json["events"] = Json::array();
    for (const Event& event : run.events) json["events"].push_back(EventJson(event));
    json["result"] = ResultName(run.result);
    json["changed"] = ChangesJson(changes);
    console.Out(Printed(json) + "\n");
    return kDone;
  }
  const Paint paint = PaintFor(options, console);
  const std::string computerText = options.realComputer ? kRealComputerText : Describe(computer);
  std::string text = paint(Paint::Tone::kHeading, "== " + std::string(action.name)) + "\n   computer " + computerText +
                     "\n";
  for (const auto& [name, value] : properties) {
    text += "   start    " + Plain(Utf8(name)) + " = " + ValueText(value) + "\n";
  }
  console.Out(text + FormatRun(run, "   ") + FormatChanges(changes, "   "));
  return kDone;
}

// One scenario file through to its result: read, checked against the
// module's exports, played. A file that cannot be played is a result too.
// `where` names the file and its place in the run for the progress line.
ScenarioResult PlayFile(const std::string& file, const std::string& where, const Options& options, Console& console,
                        const Paint& paint, std::unique_ptr<Scenario>* kept) {
  auto scenario = std::make_unique<Scenario>();
  try {
    *scenario = LoadScenario(file);
  } catch (const InputError& error) {
    return Errored(file, error.what());
  }
  // A fresh module for each scenario: the sample actions remember values between calls.
  Session session;
  OpenSession(session, options);
  for (std::size_t i = 0; i < scenario->steps.size(); ++i) {
    const Step& step = scenario->steps[i];
    if (step.action != nullptr && !session.Exports(*step.action)) {
      return Errored(file, PlaceText(*scenario, step.path) + ": step " + std::to_string(i + 1) +
                               ": the module does not export " + step.action->name);
    }
  }
  const bool trace = !options.json && options.junit != "-";
  const bool full = trace && !options.quiet;
  ScenarioResult result;
  result.scenario = scenario.get();
  result.realComputer = options.realComputer;
  if (full) console.Out(FormatHeading(result, paint));
  result = Play(session, *scenario, !options.update, [&](const ScenarioResult& soFar, std::size_t step) {
    if (full) console.Out(FormatStep(soFar, step, paint));
    console.Progress("kvhost: " + where + ": step " + std::to_string(step + 1) + " of " +
                     std::to_string(scenario->steps.size()));
  });
  if (full) {
    console.Out(FormatEnd(result, paint));
  } else if (trace && !result.passed()) {
    console.Out(FormatHeading(result, paint) + FormatStep(result, result.steps.size() - 1, paint) +
                FormatEnd(result, paint));
  }
  *kept = std::move(scenario);
  return result;
}

// Rewrites a played scenario with what the module did; false when it cannot be written.
bool Update(const ScenarioResult& result, Console& console) {
  const std::string text = Layout(Recorded(*result.scenario, result));
  std::string old;
  if (ReadWholeFile(result.file, &old) && old == text) return true;
  if (!WriteWholeFile(result.file, text)) {
    console.Problem(result.file + ": cannot be written");
    return false;
  }
  return true;
}

int PlayAll(const Options& options, Console& console) {
  if (options.arguments.empty()) throw InputError("play needs at least one scenario file");
  const Paint paint = PaintFor(options, console);
  const bool trace = !options.json && options.junit != "-";
  console.EnableProgress(ShowProgress(console.errorTerminal(), console.outputTerminal(), trace && !options.quiet));

  std::vector<std::unique_ptr<Scenario>> scenarios;  // the results point into them
  std::vector<ScenarioResult> results;
  bool errored = false;
  for (const std::string& file : options.arguments) {
    const std::string where = "scenario " + std::to_string(results.size() + 1) + " of " +
                              std::to_string(options.arguments.size()) + ", " + file;
    std::unique_ptr<Scenario> scenario;
    try {
      results.push_back(PlayFile(file, where, options, console, paint, &scenario));
    } catch (const InputError&) {
      throw;  // the module cannot be loaded: no file can be played
    } catch (const std::exception& error) {
      // Whatever else stops one file (memory, a library's own error) stops that file only.
      scenario.reset();
      results.push_back(Errored(file, InputError(file + ": cannot be played: " + error.what()).what()));
    }
    scenarios.push_back(std::move(scenario));
    const ScenarioResult& result = results.back();
    if (result.scenario == nullptr) {
      errored = true;
      if (trace) console.Out(paint(Paint::Tone::kFailed, "== NOT PLAYED: " + Plain(result.error)) + "\n\n");
      console.Problem(result.error);
    } else if (options.update) {
      errored = !Update(result, console) || errored;
    } else if (!result.passed()) {
      console.Problem(UnmetLine(result));
    }
  }
  console.EndProgress();

  if (options.junit == "-") {
    console.Out(JunitReport(results));
  } else if (!options.junit.empty() && !WriteWholeFile(options.junit, JunitReport(results))) {
    console.Problem("cannot write the JUnit report " + options.junit);
    errored = true;
  }
  if (!options.html.empty() && !WriteWholeFile(options.html, HtmlReport(results))) {
    console.Problem("cannot write the HTML report " + options.html);
    errored = true;
  }
  if (options.json) console.Out(Printed(ResultsJson(results)) + "\n");
  const Counts counts = Count(results);
  const std::string line = CountLine(counts);
  if (trace) {
    console.Out(paint(counts.failed == 0 ? Paint::Tone::kPassed : Paint::Tone::kFailed, line) + "\n");
  } else {
    console.Problem(line);
  }
  if (errored) return kBadInput;
  return counts.failed == 0 ? kDone : kUnmet;
}

int Main(const std::vector<std::string>& args) {
  Console console;
  int status = kDone;
  try {
    const CommandLine line = ParseCommandLine(args);
    if (!line.text.empty()) {
      console.Out(line.text);
    } else if (line.options.command == "list") {
      status = List(line.options, console);
    } else if (line.options.command == "run") {
      status = RunOne(line.options, console);
    } else if (line.options.command == "explore") {
      status = ExploreCommand(line.options, console);
    } else if (line.options.command == "diff") {
      status = DiffCommand(line.options, console);
    } else {
      status = PlayAll(line.options, console);
    }
  } catch (const InputError& error) {
    console.Problem(error.what());
    status = kBadInput;
  } catch (const std::exception& error) {
    // Not a case that kvhost knows by name, but still bad input, never an unmet expectation.
    console.Problem(InputError(std::string("cannot go on: ") + error.what()).what());
    status = kBadInput;
  }
  if (!console.outputFailure().empty()) {
    console.Problem("cannot write to standard output: " + console.outputFailure());
    return kBadInput;
  }
  return status;
}

}  // namespace

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  ExitOnCrash();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(reinterpret_cast<const char16_t*>(argv[i])));
  return Main(args);
}
#else
int main(int argc, char** argv) {
  ExitOnCrash();
  return Main(std::vector<std::string>(argv + 1, argv + argc));
}
#endif

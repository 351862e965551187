/*
 * Plays a single action once, outside a scenario, and shows its events and the properties it
 * changed, as JSON or as text. RunCommand first turns the arguments into an action and a property
 * list, collecting the errors on the way; Run then opens the module, sets up the computer and the
 * starting properties, and calls the action. The exit status is kDone whatever the action
 * returned, since no expectation is tested here.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "Changes.h"
#include "Commands.h"
#include "Console.h"
#include "Errors.h"
#include "Explore.h"
#include "JsonText.h"
#include "Names.h"
#include "Play.h"
#include "Scenario.h"
#include "Session.h"
#include "Shared.h"
#include "Text.h"

namespace kvhost {

namespace {

ExitStatus Run(const sim::ActionRow& action, const PropertyList& properties, const Options& options, Console& console) {
  Computer computer;
  options.computer.ApplyTo(&computer);

  Session session;
  session.Open(options.module, options.realComputer);
  if (!session.Exports(action)) throw InputError("the module does not export " + std::string(action.name));
  // The computer and the starting properties must be in place before the action is called, since
  // it is run against this session.
  session.SetComputer(computer);
  for (const auto& [name, value] : properties) session.UserSet(name, value);
  const ActionRun run = session.Run(action, options.host);
  // Read after the run, so the session's properties are those the action left behind.
  const std::vector<Change> changes = Changes(run.written, session.properties());

  if (options.json) {
    Json json = {{"format", kJsonFormat},
                 {"action", action.name},
                 {"computer", options.realComputer ? RealComputerJson() : ComputerJson(computer)},
                 {"properties", Json::object()}};
    for (const auto& [name, value] : properties) json["properties"][Utf8(name)] = ValueJson(value);
    // Set to an array first, so that a run without events prints [] rather than leaving the key
    // out.
    json["events"] = Json::array();
    for (const Event& event : run.events) json["events"].push_back(EventJson(event));
    json["result"] = ResultName(run.result);
    json["changed"] = ChangesJson(changes);
    console.Out(Printed(json) + "\n");
    return ExitStatus::kDone;
  }
  const Paint paint = PaintFor(options.colour, console);
  const std::string computerText = options.realComputer ? kRealComputerText : Describe(computer);
  std::string text = paint(Paint::Tone::kHeading, "== " + std::string(action.name)) + "\n   computer " + computerText +
                     "\n";
  for (const auto& [name, value] : properties) {
    text += "   start    " + Plain(Utf8(name)) + " = " + ValueText(value) + "\n";
  }
  text += FormatRun(run, "   ");
  // A false verdict of an action that answers from what an earlier one read,
  // which run does not call.
  const bool falseVerdict = std::any_of(run.events.begin(), run.events.end(), [](const Event& event) {
    return event.kind == Event::Kind::kVerdict && event.number == 0;
  });
  // The hint needs both: an action that AfterOf pairs with an earlier one, and at least one
  // verdict event whose number is 0.
  if (const char* after = AfterOf(action); after != nullptr && falseVerdict) {
    text += "   hint     the verdict tests the value lines of the last " + std::string(after) +
            ", which run does not call: play both as steps of one scenario\n";
  }
  console.Out(text + FormatChanges(changes, "   "));
  return ExitStatus::kDone;
}

}  // namespace

ExitStatus RunCommand(const Options& options, Console& console) {
  if (options.arguments.empty()) throw InputError("run needs an action (kvhost list shows them)");
  // Every mistake of the command line at once, each on a line of its own.
  std::vector<std::string> problems;
  // Stays null when the name is unknown; the throw below, once the properties are checked too,
  // keeps Run from dereferencing it.
  const sim::ActionRow* action = nullptr;
  try {
    action = &ActionNamed(options.arguments[0]);
  } catch (const InputError& error) {
    problems.push_back(error.what());
  }
  PropertyList properties;
  // Argument 0 is the action, so the properties start at 1.
  for (std::size_t i = 1; i < options.arguments.size(); ++i) {
    const std::string& argument = options.arguments[i];
    const std::size_t equals = argument.find('=');
    try {
      // An equals sign in first place would mean an empty name, so "=x" is refused like an
      // argument without one.
      if (equals == std::string::npos || equals == 0) {
        throw InputError("expected a property as NAME=VALUE, not \"" + argument + "\"");
      }
      // Split at the first equals sign only: "A=b=c" sets A to "b=c", and "A=" gives A an empty
      // value.
      const std::string name = argument.substr(0, equals);
      CheckPropertyName(name, options.extraProperties, "--extra-property");
      properties.emplace_back(Utf16(name), Utf16(argument.substr(equals + 1)));
    } catch (const InputError& error) {
      problems.push_back(error.what());
    }
  }
  if (!problems.empty()) throw InputError(problems);
  return Run(*action, properties, options, console);
}

}  // namespace kvhost

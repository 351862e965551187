#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Commands.h"
#include "Console.h"
#include "CoverageReport.h"
#include "Covering.h"
#include "Errors.h"
#include "Files.h"
#include "HtmlReport.h"
#include "JsonText.h"
#include "Junit.h"
#include "Play.h"
#include "Record.h"
#include "RunJson.h"
#include "RunTrace.h"
#include "Scenario.h"
#include "Session.h"
#include "Text.h"

namespace kvhost {

namespace {

// One scenario file through to its result: read, checked against the
// module's exports, played. A file that cannot be played is a result too.
// `where` names the file and its place in the run for the progress line;
// the file's text is kept in `text` for --update, which edits it.
ScenarioResult PlayFile(const std::string& file, const std::string& where, const Options& options, Console& console,
                        const Paint& paint, std::unique_ptr<Scenario>* kept, std::string* text) {
  auto scenario = std::make_unique<Scenario>();
  try {
    // The scenario keeps the file's text; --update keeps a copy to edit.
    std::string read = ReadWholeFile(file);
    if (options.update) *text = read;
    *scenario = ParseScenario(file, std::move(read));
  } catch (const InputError& error) {
    return Errored(file, error.what());
  }
  // A fresh module for each scenario: the sample actions remember values between calls.
  Session session;
  session.Open(options.module, options.realComputer);
  for (std::size_t i = 0; i < scenario->steps.size(); ++i) {
    const Step& step = scenario->steps[i];
    if (step.action != nullptr && !session.Exports(*step.action)) {
      return Errored(file, PlaceText(*scenario, step.path) + ": step " + std::to_string(i + 1) +
                               ": the module does not export " + step.action->name);
    }
  }
  const bool trace = !options.json && options.junit != "-";
  const bool full = trace && !options.quiet;
  // Only the trace and the count: each step is printed as it plays, and only the last is looked at again.
  // The reports and the coverage read every step; --update the store after each too.
  const bool reports = options.json || !options.junit.empty() || !options.html.empty() || options.coverage;
  const Keep keep = options.update ? Keep::kEveryStep : reports ? Keep::kEveryStepButTheStore : Keep::kLastStep;
  ScenarioResult result;
  result.scenario = scenario.get();
  result.realComputer = options.realComputer;
  if (full) console.Out(FormatHeading(result, paint));
  result = Play(
      session, *scenario, !options.update,
      [&](const ScenarioResult& soFar, std::size_t step) {
        if (full) console.Out(FormatStep(soFar, step, paint));
        console.Progress("kvhost: " + where + ": step " + std::to_string(step + 1) + " of " +
                         std::to_string(scenario->steps.size()));
      },
      keep);
  if (full) {
    console.Out(FormatEnd(result, paint));
  } else if (trace && !result.passed()) {
    console.Out(FormatHeading(result, paint) + FormatStep(result, result.played() - 1, paint) +
                FormatEnd(result, paint));
  }
  *kept = std::move(scenario);
  return result;
}

// Writes `text` to `file`; false, with the reason on standard error, when it cannot be written.
bool Write(const std::string& file, const std::string& text, Console& console) {
  try {
    WriteWholeFile(file, text);
    return true;
  } catch (const InputError& error) {
    console.Problem(error.what());
    return false;
  }
}

// "FILE: --update would rewrite it: ..." or "FILE: current: --update would leave it as it is".
std::string CheckLine(const std::string& file, const Recording& recording, bool same) {
  if (same) return Plain(file) + ": current: --update would leave it as it is";
  if (recording.changed.empty()) {
    // Every expectation holds; the file still differs from what --update writes.
    return Plain(file) +
           ": --update would rewrite it: no expectation changes, but it would fill in what the file "
           "leaves out (all of each step's expectations) and lay it out as --update does";
  }
  const std::string line = RecordingLine(file, recording);
  return Plain(file) + ": --update would rewrite it:" + line.substr(line.find(':', file.size()) + 1);
}

// Rewrites a played scenario, read from `original`, with what the module did
// and says what that changed; false when it cannot be written. With `check`,
// nothing is written: the line says what would change, and `*wouldChange` is
// set when the file would not stay as it is.
bool Update(const ScenarioResult& result, const std::string& original, bool check, bool* wouldChange,
            Console& console) {
  const std::string text = RecordedText(*result.scenario, result, original);
  const Recording recording = WhatRecords(*result.scenario, result);
  if (check) {
    if (text != original) *wouldChange = true;
    console.Problem(CheckLine(result.file, recording, text == original));
    return true;
  }
  // A file the module agrees with is left as it is, its time stamp too.
  if (text != original) {
    try {
      RewriteFile(result.file, text);
    } catch (const InputError& error) {
      console.Problem(error.what());
      return false;
    }
  }
  console.Problem(RecordingLine(result.file, recording));
  return true;
}

// The files the run writes, each refused before anything plays where it
// would write over what the run reads or over another of them.
void RefuseClashingOutputs(const Options& options) {
  std::vector<Output> outputs;
  if (!options.junit.empty() && options.junit != "-")
    outputs.push_back({"--junit", options.junit, "a JUnit report", "<?xml"});
  if (!options.html.empty()) outputs.push_back({"--html", options.html, "an HTML page", "<!DOCTYPE html"});
  if (options.update) {
    for (const std::string& file : options.arguments) outputs.push_back({"--update", file});
  }
  std::vector<std::string> inputs = options.arguments;
  inputs.push_back(options.module);
  RefuseClashes(outputs, inputs);
}

}  // namespace

ExitStatus PlayCommand(const Options& options, Console& console) {
  if (options.arguments.empty()) throw InputError("play needs at least one scenario file");
  RefuseClashingOutputs(options);
  const Paint paint = PaintFor(options.colour, console);
  const bool trace = !options.json && options.junit != "-";
  console.EnableProgress(ShowProgress(console.errorTerminal(), console.outputTerminal(), trace && !options.quiet));

  std::vector<std::unique_ptr<Scenario>> scenarios;  // the results point into them
  std::vector<ScenarioResult> results;
  bool errored = false;
  bool wouldChange = false;  // --update --check: a file that --update would rewrite
  for (const std::string& file : options.arguments) {
    const std::string where = "scenario " + std::to_string(results.size() + 1) + " of " +
                              std::to_string(options.arguments.size()) + ", " + file;
    std::unique_ptr<Scenario> scenario;
    std::string text;
    try {
      results.push_back(PlayFile(file, where, options, console, paint, &scenario, &text));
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
      if (trace) {
        std::string lines;
        for (const std::string& line : Split(result.error, '\n')) {
          lines += paint(Paint::Tone::kFailed, "== NOT PLAYED: " + Plain(line)) + "\n";
        }
        console.Out(lines + "\n");
      }
      console.Problems(result.error);
    } else if (options.update) {
      errored = !Update(result, text, options.check, &wouldChange, console) || errored;
    } else if (!result.passed()) {
      console.Problem(UnmetLine(result));
    }
  }
  console.EndProgress();

  std::optional<Coverage> coverage;
  JunitProperties properties;
  if (options.coverage) {
    coverage = CoverageOf(results, options.module);
    properties = CoverageProperties(*coverage);
  }
  if (options.junit == "-") {
    console.Out(JunitReport(results, properties));
  } else if (!options.junit.empty() && !Write(options.junit, JunitReport(results, properties), console)) {
    errored = true;
  }
  if (!options.html.empty()) {
    try {
      FileWriter page(options.html);
      WriteHtmlReport(results, coverage ? &*coverage : nullptr, [&](const std::string& part) { page.Write(part); });
      page.Finish();
    } catch (const InputError& error) {
      console.Problem(error.what());
      errored = true;
    }
  }
  if (options.json) {
    Json document = ResultsJson(results);
    if (coverage) document["coverage"] = CoverageJson(*coverage);
    console.Out(Printed(document) + "\n");
  }
  const bool under = coverage && !SayCoverage(*coverage, options, trace, console, &errored);
  const Counts counts = Count(results);
  const std::string line = CountLine(counts);
  if (trace) {
    console.Out(paint(counts.failed == 0 ? Paint::Tone::kPassed : Paint::Tone::kFailed, line) + "\n");
  } else {
    console.Problem(line);
  }
  if (errored) return ExitStatus::kBadInput;
  return counts.failed == 0 && !under && !wouldChange ? ExitStatus::kDone : ExitStatus::kUnmet;
}

}  // namespace kvhost

// Standard output and standard error as kvhost uses them: the report (trace,
// JSON or JUnit) on the one; problems, one line each, and a progress line on
// the other. A write to standard output that fails is remembered, so that a
// full disk does not pass for success.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "Shared.h"

namespace kvhost {

// Whether the trace is coloured: `always` and `never` say so; `auto` colours
// a terminal, unless NO_COLOR is set to anything but the empty string.
bool UseColour(ColourChoice choice, bool terminal, const char* noColour);
// Whether a play shows its progress: on a terminal's standard error, while
// standard output does not show the trace on that terminal.
bool ShowProgress(bool errorTerminal, bool outputTerminal, bool traceOnOutput);

class Console;
// The colours of the trace on this console, as `choice` and NO_COLOR say.
Paint PaintFor(ColourChoice choice, Console& console);

class Console {
 public:
  // Standard output and standard error; the progress line after a second,
  // ten times a second at most.
  Console();
  Console(std::FILE* output, std::FILE* error, std::chrono::milliseconds progressAfter,
          std::chrono::milliseconds progressEvery);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool outputTerminal() const { return outputTerminal_; }
  bool errorTerminal() const { return errorTerminal_; }
  // On Windows, a console shows colours only once asked to; false if it cannot.
  bool EnableColour();

  void Out(const std::string& text);
  // "kvhost: " and the line on standard error, its control characters escaped.
  void Problem(const std::string& line);
  // Each line of an InputError's message (one per problem) as a Problem of its own.
  void Problems(const std::string& lines);

  // A line on standard error that the next one replaces, shown only when
  // progress is on and the work has taken a while already, not more often
  // than the console was told, cut to 79 characters.
  void EnableProgress(bool on) { progress_ = on; }
  void Progress(const std::string& line);
  void EndProgress();

  // The first write to standard output that failed, or the empty string.
  const std::string& outputFailure() const { return outputFailure_; }

 private:
  std::FILE* output_;
  std::FILE* error_;
  bool outputTerminal_ = false;
  bool errorTerminal_ = false;
  bool progress_ = false;
  std::size_t shown_ = 0;  // the width of the progress line on the terminal
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_;
  std::chrono::milliseconds progressAfter_;
  std::chrono::milliseconds progressEvery_;
  std::string outputFailure_;
};

}  // namespace kvhost

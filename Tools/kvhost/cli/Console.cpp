/*
 * Writes the report to one stream, and problems and a progress line that is rewritten in place to
 * the other. Both streams may be the same terminal, so Out and Problem first erase the progress
 * line through EndProgress, as the destructor does. The width in shown_ links Progress and
 * EndProgress: it says how much must be blanked, and 0 means that no progress line stands on the
 * terminal. Failed writes of the report are kept in outputFailure_ rather than thrown.
 */
#include "Console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "Text.h"

namespace kvhost {

namespace {

bool IsTerminal(std::FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

constexpr std::chrono::milliseconds kProgressAfter{1000};
constexpr std::chrono::milliseconds kProgressEvery{100};
// A line that wraps could not be rewritten in place: the progress line stays
// within the narrowest terminals.
constexpr std::size_t kProgressWidth = 79;

}  // namespace

bool UseColour(ColourChoice choice, bool terminal, const char* noColour) {
  switch (choice) {
    case ColourChoice::kAlways:
      return true;
    case ColourChoice::kNever:
      return false;
    case ColourChoice::kAuto:
      break;
  }
  return terminal && (noColour == nullptr || *noColour == '\0');
}

bool ShowProgress(bool errorTerminal, bool outputTerminal, bool traceOnOutput) {
  return errorTerminal && !(outputTerminal && traceOnOutput);
}

Console::Console() : Console(stdout, stderr, kProgressAfter, kProgressEvery) {}

Console::Console(std::FILE* output, std::FILE* error, std::chrono::milliseconds progressAfter,
                 std::chrono::milliseconds progressEvery)
    : output_(output),
      error_(error),
      start_(std::chrono::steady_clock::now()),
      progressAfter_(progressAfter),
      progressEvery_(progressEvery) {
#if defined(_WIN32)
  // Bytes as they are: UTF-8 text and line feeds without carriage returns.
  _setmode(_fileno(output), _O_BINARY);
  _setmode(_fileno(error), _O_BINARY);
#endif
  outputTerminal_ = IsTerminal(output);
  errorTerminal_ = IsTerminal(error);
}

Console::~Console() { EndProgress(); }

bool Console::EnableColour() {
#if defined(_WIN32)
  constexpr DWORD kVirtualTerminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING, Windows 10 and later
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // The mode is read first so that its other bits are kept. Where output is not a console,
  // GetConsoleMode fails and nothing is set.
  return GetConsoleMode(output, &mode) && SetConsoleMode(output, mode | kVirtualTerminal);
#else
  return true;
#endif
}

void Console::Out(const std::string& text) {
  EndProgress();
  // Cleared so that an error left by an earlier call is not reported as the reason for this write.
  errno = 0;
  // The flush is part of the test: fwrite may only fill the buffer, and a full disk then shows
  // when the buffer is written out.
  const bool written = std::fwrite(text.data(), 1, text.size(), output_) == text.size() && std::fflush(output_) == 0;
  if (!written && outputFailure_.empty()) outputFailure_ = errno != 0 ? std::strerror(errno) : "the write failed";
}

void Console::Problem(const std::string& line) {
  EndProgress();
  const std::string text = "kvhost: " + Plain(Utf8(Utf16(line))) + "\n";
  std::fwrite(text.data(), 1, text.size(), error_);
  std::fflush(error_);
}

void Console::Problems(const std::string& lines) {
  for (const std::string& line : Split(lines, '\n')) Problem(line);
}

void Console::Progress(const std::string& line) {
  const auto now = std::chrono::steady_clock::now();
  // The delay counts from the console's construction, and the interval holds only while a line is
  // shown. With 1000 and 100 ms, a line shown at 1500 makes one at 1550 be dropped; had Out erased
  // it at 1520, the one at 1550 would be shown at once.
  if (!progress_ || now - start_ < progressAfter_ || (shown_ != 0 && now - lastShown_ < progressEvery_)) return;
  lastShown_ = now;
  std::string shown = Plain(line);
  shown.resize(WithinColumns(shown, kProgressWidth));
  // The rest of a longer line before is blanked: the padding is counted in columns, as the line is.
  const std::size_t columns = Width(shown);
  std::string text = "\r" + shown;
  // A line of 25 columns after one of 40 gets 15 spaces. shown_ then becomes 25, since the rest is
  // already blank.
  if (columns < shown_) text += std::string(shown_ - columns, ' ');
  shown_ = columns;
  std::fwrite(text.data(), 1, text.size(), error_);
  std::fflush(error_);
}

void Console::EndProgress() {
  // With no line shown nothing is written, so callers need not know whether progress is on.
  if (shown_ == 0) return;
  const std::string text = "\r" + std::string(shown_, ' ') + "\r";
  shown_ = 0;
  std::fwrite(text.data(), 1, text.size(), error_);
  std::fflush(error_);
}

Paint PaintFor(ColourChoice choice, Console& console) {
  const bool on = UseColour(choice, console.outputTerminal(), std::getenv("NO_COLOR"));
  // EnableColour is asked only for kAuto, where a console that cannot show colours gets plain
  // text.
  return Paint{on && (choice == ColourChoice::kAlways || console.EnableColour())};
}

}  // namespace kvhost

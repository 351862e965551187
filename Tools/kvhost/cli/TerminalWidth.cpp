/*
 * Asks the platform for the window's width, with no value when the query fails, the platform
 * offers none or the width is zero.
 */
#include "TerminalWidth.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kvhost {

std::optional<std::size_t> OutputColumns() {
#if defined(_WIN32)
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
  // Both edges lie inside the window, hence the + 1: 0 to 79 is 80 columns.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
#elif defined(TIOCGWINSZ)
  winsize size{};
  if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return std::nullopt;
  const int columns = size.ws_col;
#else
  const int columns = 0;
#endif
  if (columns <= 0) return std::nullopt;
  return static_cast<std::size_t>(columns);
}

}  // namespace kvhost

#include "Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Errors.h"
#include "Text.h"

namespace kvhost {

namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

File Open(const std::string& path, const char* mode) {
#if defined(_WIN32)
  const std::u16string widePath = Utf16(path);
  const std::u16string wideMode = Utf16(mode);
  return File(
      _wfopen(reinterpret_cast<const wchar_t*>(widePath.c_str()), reinterpret_cast<const wchar_t*>(wideMode.c_str())));
#else
  return File(std::fopen(path.c_str(), mode));
#endif
}

// "PATH: cannot be DONE: REASON", the reason in the C library's words for the
// errno of the call that failed (a library that sets none gives its own).
[[noreturn]] void Fail(const std::string& path, const char* done, int error) {
  throw InputError(path + ": cannot be " + done + ": " +
                   (error != 0 ? std::strerror(error) : "the system gives no reason"));
}

// The file's bytes, read no further than past `limit` of them: a device such
// as /dev/zero never ends.
std::string ReadUpTo(const std::string& path, std::size_t limit) {
  errno = 0;
  File file = Open(path, "rb");
  if (!file) Fail(path, "read", errno);
  std::string contents;
  char buffer[4096];
  std::size_t n = 0;
  while (contents.size() <= limit && (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    contents.append(buffer, n);
  }
  // A directory opens on some systems and fails at the first read.
  if (std::ferror(file.get()) != 0) Fail(path, "read", errno);
  return contents;
}

}  // namespace

[[noreturn]] void TooLarge(const std::string& path) {
  throw InputError(path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, more than a scenario can be");
}

std::string ReadWholeFile(const std::string& path) {
  std::string contents = ReadUpTo(path, kMaxFileBytes);
  if (contents.size() > kMaxFileBytes) TooLarge(path);
  return contents;
}

std::string ReadFileStart(const std::string& path, std::size_t bytes) {
  std::string contents = ReadUpTo(path, bytes);
  if (contents.size() > bytes) contents.resize(bytes);
  return contents;
}

void WriteWholeFile(const std::string& path, const std::string& contents) {
  errno = 0;
  File file = Open(path, "wb");
  if (!file) Fail(path, "written", errno);
  if (std::fwrite(contents.data(), 1, contents.size(), file.get()) != contents.size()) Fail(path, "written", errno);
  // What a full disk refuses may show only when the buffer is flushed.
  if (std::fclose(file.release()) != 0) Fail(path, "written", errno);
}

}  // namespace kvhost

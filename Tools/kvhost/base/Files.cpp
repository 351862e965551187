#include "Files.h"

#include <cstdio>
#include <memory>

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

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* contents, std::size_t limit, bool* tooLarge) {
  if (tooLarge != nullptr) *tooLarge = false;
  File file = Open(path, "rb");
  if (!file) return false;
  contents->clear();
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    contents->append(buffer, n);
    if (contents->size() > limit) {
      if (tooLarge != nullptr) *tooLarge = true;
      contents->clear();
      return false;
    }
  }
  return std::ferror(file.get()) == 0;
}

bool WriteWholeFile(const std::string& path, const std::string& contents) {
  File file = Open(path, "wb");
  if (!file) return false;
  if (std::fwrite(contents.data(), 1, contents.size(), file.get()) != contents.size()) return false;
  return std::fclose(file.release()) == 0;
}

}  // namespace kvhost

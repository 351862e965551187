#include "Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(_WIN32)
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

#include "Errors.h"
#include "Text.h"

namespace kvhost {

namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

#if defined(_WIN32)
std::wstring Wide(const std::string& path) {
  const std::u16string wide = Utf16(path);
  return std::wstring(wide.begin(), wide.end());
}
#endif

File Open(const std::string& path, const char* mode) {
#if defined(_WIN32)
  if (std::strcmp(mode, "rb") == 0) {
    // Read as a file that may be renamed over meanwhile: another kvhost's --update of it does not wait.
    const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      errno = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
      return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
      CloseHandle(handle);
      return nullptr;
    }
    return File(_fdopen(descriptor, "rb"));
  }
  return File(_wfopen(Wide(path).c_str(), Wide(mode).c_str()));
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

// What stands at a path: what it leads to, and whether the name itself is a
// symbolic link. `identity` tells two names of one file apart from two files.
struct Standing {
  enum class Kind { kNone, kFile, kFolder, kDevice } kind = Kind::kNone;
  bool link = false;
  int mode = 0;  // a file's permissions, which its replacement keeps
  std::string identity;
};

#if defined(_WIN32)
constexpr char kSeparators[] = "/\\";
#else
constexpr char kSeparators[] = "/";
#endif

// The folder a path names its file in, and the file's name there.
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

#if defined(_WIN32)
struct CloseHandleOf {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, CloseHandleOf>;

Handle OpenToLook(const std::string& path) {
  // Backup semantics open a folder too; no access is asked, only its identity.
  const HANDLE handle = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The path the system resolves an open file to, links followed ("\\?\C:\dir\file").
std::string FinalPath(HANDLE handle) {
  wchar_t path[32768];
  const DWORD n = GetFinalPathNameByHandleW(handle, path, sizeof path / sizeof path[0], 0);
  if (n == 0 || n >= sizeof path / sizeof path[0]) return "";
  return Utf8(std::u16string(path, path + n));
}

// Whether the file's final path is its folder's and its own name: Wine shows
// a Unix symbolic link as the file it leads to, with no reparse point, and
// only the resolved path tells it apart.
bool NamedAsItIs(HANDLE file, const std::string& path) {
  const auto [folder, name] = Split(path);
  const Handle handle = OpenToLook(folder);
  if (!handle) return true;
  const std::string final = FinalPath(file);
  const std::string folderFinal = FinalPath(handle.get());
  return Lower(final) == Lower(folderFinal + (folderFinal.empty() || folderFinal.back() == '\\' ? "" : "\\") + name);
}

Standing Look(const std::string& path) {
  Standing standing;
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  standing.link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const Handle handle = OpenToLook(path);
  BY_HANDLE_FILE_INFORMATION information;
  if (!handle) return standing;
  if (GetFileType(handle.get()) != FILE_TYPE_DISK || GetFileInformationByHandle(handle.get(), &information) == 0) {
    standing.kind = Standing::Kind::kDevice;
    return standing;
  }
  standing.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Standing::Kind::kFolder
                                                                                 : Standing::Kind::kFile;
  standing.link = standing.link || !NamedAsItIs(handle.get(), path);
  standing.identity = std::to_string(information.dwVolumeSerialNumber) + ":" +
                      std::to_string(information.nFileIndexHigh) + ":" + std::to_string(information.nFileIndexLow);
  return standing;
}

// Windows reasons for a failed rename, in the C library's words.
int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return 0;
  }
}

constexpr int kFolderError = EACCES;  // what Windows says of a folder opened as a file
#else
Standing Look(const std::string& path) {
  Standing standing;
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) return standing;
  standing.link = S_ISLNK(named.st_mode);
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return standing;  // a link that leads nowhere
  standing.kind = S_ISREG(target.st_mode) ? Standing::Kind::kFile
                  : S_ISDIR(target.st_mode) ? Standing::Kind::kFolder
                                            : Standing::Kind::kDevice;
  standing.mode = static_cast<int>(target.st_mode & 07777);
  standing.identity = std::to_string(target.st_dev) + ":" + std::to_string(target.st_ino);
  return standing;
}

constexpr int kFolderError = EISDIR;
#endif

// One name for each file: its identity when it is there, else its folder's
// identity and its name (the path itself when the folder is not there either).
std::string KeyOf(const std::string& path) {
  const Standing standing = Look(path);
  if (!standing.identity.empty()) return standing.identity;
  auto [folder, name] = Split(path);
#if defined(_WIN32)
  name = Lower(name);  // Windows' names do not heed case
#endif
  const Standing parent = Look(folder);
  return (parent.identity.empty() ? folder : parent.identity) + "/" + name;
}

// The new bytes, in a file of their own beside the target: removed unless
// it is renamed over the target.
class NewFile {
 public:
  NewFile(const std::string& target, int mode) {
    static std::atomic<unsigned> made{0};
#if defined(_WIN32)
    const std::string process = std::to_string(_getpid());
#else
    const std::string process = std::to_string(getpid());
#endif
    const std::string folder = Split(target).first;
    // Named apart from any scenario (*.json) or report that a glob may pick up.
#if defined(_WIN32)
    const char* separator = "\\";
#else
    const char* separator = "/";
#endif
    path_ = folder + (folder.back() == '/' || folder.back() == '\\' ? "" : separator) + ".kvhost-" + process + "-" +
            std::to_string(made++) + ".tmp";
#if defined(_WIN32)
    (void)mode;
    descriptor_ = _wopen(Wide(path_).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    descriptor_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode != 0 ? mode : 0666);
    // The umask does not narrow the permissions of a file that is replaced.
    if (descriptor_ >= 0 && mode != 0) fchmod(descriptor_, static_cast<mode_t>(mode));
#endif
  }
  ~NewFile() {
    if (descriptor_ >= 0) Close();
    if (!renamed_) Remove();
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool opened() const { return descriptor_ >= 0; }

  // All of `contents`, after what was written before; false with errno set.
  bool Write(const std::string& contents) {
    for (std::size_t done = 0; done < contents.size();) {
      const std::size_t chunk = std::min<std::size_t>(contents.size() - done, 1u << 20);
#if defined(_WIN32)
      const int n = _write(descriptor_, contents.data() + done, static_cast<unsigned>(chunk));
#else
      const ssize_t n = write(descriptor_, contents.data() + done, chunk);
      if (n < 0 && errno == EINTR) continue;
#endif
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // What was written, on the disk, and the file closed; false with errno set.
  bool Finish() {
#if defined(_WIN32)
    if (_commit(descriptor_) != 0) return false;
#else
    if (fsync(descriptor_) != 0) return false;
#endif
    return Close();
  }

  // Over the target, which readers then see whole; false with errno set.
  bool RenameOver(const std::string& target) {
#if defined(_WIN32)
    // A reader that holds the target open without sharing its deletion blocks the rename a moment:
    // tried again for a second, as long as that is the reason.
    for (int attempt = 0;; ++attempt) {
      if (MoveFileExW(Wide(path_).c_str(), Wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
          0) {
        break;
      }
      const DWORD code = GetLastError();
      if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == 50) {
        errno = ErrnoOf(code);
        return false;
      }
      Sleep(20);
    }
#else
    if (std::rename(path_.c_str(), target.c_str()) != 0) return false;
#endif
    renamed_ = true;
    return true;
  }

 private:
  bool Close() {
#if defined(_WIN32)
    const bool closed = _close(descriptor_) == 0;
#else
    const bool closed = close(descriptor_) == 0;
#endif
    descriptor_ = -1;
    return closed;
  }
  void Remove() {
    const int error = errno;  // the reason of the failure stands
#if defined(_WIN32)
    _wunlink(Wide(path_).c_str());
#else
    unlink(path_.c_str());
#endif
    errno = error;
  }

  std::string path_;
  int descriptor_ = -1;
  bool renamed_ = false;
};

// Writes `contents` as the file `target`; a failure names `shown`.
void WriteAs(const std::string& target, const std::string& contents, const std::string& shown) {
  FileWriter file(target, shown);
  file.Write(contents);
  file.Finish();
}

// The file that a symbolic link at `path` leads to; `path` itself when it is
// no link or leads nowhere.
std::string Followed(const std::string& path) {
  if (!Look(path).link) return path;
#if defined(_WIN32)
  const Handle handle = OpenToLook(path);
  std::string target = handle ? FinalPath(handle.get()) : "";
  // "\\?\C:\dir" names a file as "C:\dir" does, without the parsing that "/" would need.
  if (target.compare(0, 4, "\\\\?\\") == 0 && target.size() > 6 && target[5] == ':') target.erase(0, 4);
  return target.empty() ? path : target;
#else
  char target[PATH_MAX];
  return realpath(path.c_str(), target) != nullptr ? std::string(target) : path;
#endif
}

// Whether the file is empty or begins with `start` (after a byte-order mark
// and blanks, as another tool may write it), in any case.
bool Begins(const std::string& path, const std::string& start) {
  std::string head = Lower(ReadFileStart(path, 4096));
  std::size_t at = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  at = std::min(head.find_first_not_of(" \t\r\n", at), head.size());
  return at == head.size() || head.compare(at, start.size(), Lower(start)) == 0;
}

}  // namespace

// A device or a pipe is written as it is: nothing of the user's to lose, and
// nothing could be renamed over it. Any other file is written beside itself.
struct FileWriter::Written {
  File device;
  std::unique_ptr<NewFile> file;
};

FileWriter::FileWriter(const std::string& path) : FileWriter(path, path) {}

FileWriter::FileWriter(const std::string& target, const std::string& shown)
    : target_(target), shown_(shown), written_(std::make_unique<Written>()) {
  const Standing standing = Look(target);
  if (standing.kind == Standing::Kind::kFolder) Fail(shown, "written", kFolderError);
  errno = 0;
  if (standing.kind == Standing::Kind::kDevice) {
    written_->device = Open(target, "wb");
    if (!written_->device) Fail(shown, "written", errno);
    return;
  }
  written_->file = std::make_unique<NewFile>(target, standing.kind == Standing::Kind::kFile ? standing.mode : 0);
  if (!written_->file->opened()) Fail(shown, "written", errno);
}

FileWriter::~FileWriter() = default;

void FileWriter::Write(const std::string& part) {
  if (written_->device) {
    if (std::fwrite(part.data(), 1, part.size(), written_->device.get()) != part.size()) Fail(shown_, "written", errno);
  } else if (!written_->file->Write(part)) {
    Fail(shown_, "written", errno);
  }
}

void FileWriter::Finish() {
  if (written_->device) {
    // What a full disk refuses may show only when the buffer is flushed.
    if (std::fclose(written_->device.release()) != 0) Fail(shown_, "written", errno);
  } else if (!written_->file->Finish() || !written_->file->RenameOver(target_)) {
    Fail(shown_, "written", errno);
  }
}

[[noreturn]] void TooLarge(const std::string& path) {
  throw InputError(path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, more than a scenario can be");
}

std::string ReadWholeFile(const std::string& path) {
  std::string contents = ReadUpTo(path, kMaxFileBytes);
  if (contents.size() > kMaxFileBytes) TooLarge(path);
  contents.shrink_to_fit();  // read in blocks, kept whole: a scenario holds its text while it plays
  return contents;
}

std::string ReadFileStart(const std::string& path, std::size_t bytes) {
  std::string contents = ReadUpTo(path, bytes);
  if (contents.size() > bytes) contents.resize(bytes);
  return contents;
}

void WriteWholeFile(const std::string& path, const std::string& contents) { WriteAs(path, contents, path); }

void RewriteFile(const std::string& path, const std::string& contents) { WriteAs(Followed(path), contents, path); }

void RefuseClashes(const std::vector<Output>& outputs, const std::vector<std::string>& inputs) {
  std::vector<std::pair<std::string, const std::string*>> read;
  for (const std::string& input : inputs) read.emplace_back(KeyOf(input), &input);
  std::vector<std::pair<std::string, const Output*>> written;
  for (const Output& output : outputs) {
    const std::string named = output.option + " " + output.path;
    const Standing standing = Look(output.path);
    if (standing.kind == Standing::Kind::kDevice) continue;  // /dev/null, /dev/stdout: nothing to lose
    const bool update = output.option == "--update";
    if (!update && standing.link) {
      throw InputError(named +
                       ": is a symbolic link, which kvhost does not write a report through; remove the link or give "
                       "the report another name");
    }
    const std::string key = KeyOf(output.path);
    if (!update) {
      for (const auto& [inputKey, input] : read) {
        if (inputKey == key) {
          throw InputError(named + ": would write the report over " + *input +
                           ", which this run reads; give the report a file name of its own");
        }
      }
    }
    for (const auto& [otherKey, other] : written) {
      if (otherKey == key) {
        throw InputError(other->option + " " + other->path + " and " + named +
                         " are one file, which would be written twice; give each its own");
      }
    }
    if (output.begins != nullptr && standing.kind == Standing::Kind::kFile && !Begins(output.path, output.begins)) {
      throw InputError(named + ": holds something other than " + output.kind +
                       ", which kvhost will not replace; give the report a file name of its own");
    }
    written.emplace_back(key, &output);
  }
}

}  // namespace kvhost

// Whole-file reads and writes by UTF-8 path, in binary: the bytes as they are.
// A file that cannot be read or written is an InputError that names the file
// and gives the system's reason.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kvhost {

// A file fed by mistake (a log, /dev/zero) is refused at this size: no file
// that kvhost reads comes near it.
constexpr std::size_t kMaxFileBytes = 32u << 20;

// The file's bytes. Throws InputError "PATH: cannot be read: REASON", or
// TooLarge's once more than kMaxFileBytes are read (and no more is read: a
// device such as /dev/zero never ends).
std::string ReadWholeFile(const std::string& path);
// The file's first `bytes` bytes (all of a shorter file); throws as ReadWholeFile.
std::string ReadFileStart(const std::string& path, std::size_t bytes);
// Makes `contents` the file at `path` without ever leaving it half-written:
// the bytes go to a new file of their own in the same folder, which is
// renamed over `path` only once it is whole, so that a full disk, a crash or
// a second writer leaves the old file as it was (or absent) and a reader sees
// the old bytes or the new ones. A symbolic link at `path` is replaced, never
// written through; a device or a pipe (/dev/null, /dev/stdout) is written as
// it is. Throws InputError "PATH: cannot be written: REASON".
void WriteWholeFile(const std::string& path, const std::string& contents);
// The same for contents written part by part, for a report too large to be
// held whole: the file at `path` is what the parts make once Finish has
// written them; a writer destroyed before that leaves it as it was. Each
// call throws what WriteWholeFile throws.
class FileWriter {
 public:
  explicit FileWriter(const std::string& path);
  // Writes `target`; a failure names `shown`.
  FileWriter(const std::string& target, const std::string& shown);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  void Write(const std::string& part);
  void Finish();

 private:
  struct Written;
  std::string target_;
  std::string shown_;
  std::unique_ptr<Written> written_;
};
// WriteWholeFile to the file that `path` names once its symbolic links are
// followed: a scenario that is a link is rewritten where it lies, and the link
// stays. Throws what WriteWholeFile throws, naming `path`.
void RewriteFile(const std::string& path, const std::string& contents);
// Throws InputError "PATH: larger than 32 MiB, more than a scenario can be".
[[noreturn]] void TooLarge(const std::string& path);

// A file that a command is to write, how its command line named it
// ("--junit", "--update"), and for a report what it is and how such a file
// begins ("a JUnit report", "<?xml").
struct Output {
  std::string option;
  std::string path;
  const char* kind = nullptr;
  const char* begins = nullptr;
};
// Refuses, before anything runs, a command whose outputs would destroy what
// the user owns: an output that is one of `inputs` (a scenario, the module),
// a report over a file that holds anything but a report of its kind (the
// report's name left out of "--junit scen/*.json" takes the first scenario
// for it), two outputs that are one file, and a report named by a symbolic
// link (a dangling one too), which kvhost will not write through.
// Outputs with the option "--update" are the inputs themselves, rewritten in
// place: only the same one given twice is refused. Names are told apart by
// the file they lead to (./a.json is a.json), and one not there yet by its
// folder and name. Throws InputError, one line.
void RefuseClashes(const std::vector<Output>& outputs, const std::vector<std::string>& inputs);

}  // namespace kvhost

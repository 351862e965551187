// Names under the temporary folder for kvhost's unit tests. Each CTest test is
// a process of its own, and two trees' tests run at once, so a name takes a
// random part per process as well as a count within it.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "Files.h"

namespace kvhost {

inline std::filesystem::path TemporaryPath(const std::string& stem, const std::string& extension) {
  static const std::string process = std::to_string(std::random_device{}());
  static int count = 0;
  return std::filesystem::temp_directory_path() / (stem + "-" + process + "-" + std::to_string(++count) + extension);
}

// A scenario file written with the given text, removed afterwards.
class ScenarioFile {
 public:
  explicit ScenarioFile(const std::string& text) : path_(TemporaryPath("kvhost-scenario-test", ".json").u8string()) {
    WriteWholeFile(path_, text);
  }
  ScenarioFile(const ScenarioFile&) = delete;
  ScenarioFile& operator=(const ScenarioFile&) = delete;
  ~ScenarioFile() { std::filesystem::remove(std::filesystem::u8path(path_)); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kvhost

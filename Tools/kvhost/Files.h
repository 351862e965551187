// Whole-file reads and writes by UTF-8 path, in binary: the bytes as they are.
#pragma once

#include <string>

bool ReadWholeFile(const std::string& path, std::string* contents);
bool WriteWholeFile(const std::string& path, const std::string& contents);

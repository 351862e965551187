// The Windows XP rule of the client page.
#pragma once

#include "Frame/Platform.h"

namespace kvsuite {

// Whether the computer runs Windows XP: the NT platform, version 5.1. A failed
// version query counts as another version; 5.0 (Windows 2000) and 5.2 (the
// 64-bit XP and the 2003 line) do not count.
bool IsWindowsXp();

class Host;

// Writes "XP" = "1" on Windows XP; on any other version "XP" is not written.
HRESULT FlagWindowsXp(Host& host);

}  // namespace kvsuite

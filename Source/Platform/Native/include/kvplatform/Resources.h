// How a native module describes its string resources to the platform layer.
#pragma once

#include "kvplatform/Win32.h"

struct KvStringResource {
  WORD language;  // the platform's language id, for example 0x0409 or 0x0007
  UINT id;
  const WCHAR* text;
};

struct KvResourceModule {
  const KvStringResource* strings;
  std::size_t count;
};

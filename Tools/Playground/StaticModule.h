// The module linked into the WebAssembly program instead of loaded: its
// exports by name, from KVSuiteExt.def.
#pragma once

#include <cstddef>

struct StaticExport {
  const char* name;
  void* entry;
};

const StaticExport* StaticExports(std::size_t* count);

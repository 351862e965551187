# Writes the wasm build's table of the module's exports from KVSuiteExt.def,
# the one list of what the module exports: each name with its entry point,
# declared in the shape its stdcall decoration gives (@4: the host object,
# @8: the host object and a verdict).
#   cmake -DDEF=KVSuiteExt.def -DOUT=Exports.cpp -P ExportTable.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ModuleExports.cmake)
kv_module_exports(${DEF} names shapes)
set(declarations "")
set(rows "")
foreach(name shape IN ZIP_LISTS names shapes)
  if(shape STREQUAL "verdict")
    set(parameters "kvsuite::HostObject* host, VARIANT_BOOL* verdict")
  else()
    set(parameters "kvsuite::HostObject* host")
  endif()
  string(APPEND declarations "KV_EXPORT HRESULT KV_STDCALL ${name}(${parameters});\n")
  string(APPEND rows "    {\"${name}\", reinterpret_cast<void*>(&${name})},\n")
endforeach()
file(CONFIGURE OUTPUT ${OUT} @ONLY CONTENT [=[// Generated from KVSuiteExt.def by Tools/Playground/ExportTable.cmake.
#include "Frame/HostApi.h"
#include "StaticModule.h"

@declarations@
const StaticExport* StaticExports(std::size_t* count) {
  static const StaticExport exports[] = {
@rows@  };
  *count = sizeof exports / sizeof exports[0];
  return exports;
}
]=])

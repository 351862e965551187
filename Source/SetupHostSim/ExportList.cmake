# Writes the simulator's list of the module's exports from KVSuiteExt.def, the
# one list of what the module exports: each name, in the .def's order, with
# the shape its stdcall decoration gives (@4: the host object, @8: the host
# object and a verdict).
#   cmake -DDEF=KVSuiteExt.def -DOUT=ExportList.h -P ExportList.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ModuleExports.cmake)
kv_module_exports(${DEF} names shapes)
set(rows "")
foreach(name shape IN ZIP_LISTS names shapes)
  if(shape STREQUAL "verdict")
    set(shape kHostAndVerdict)
  else()
    set(shape kHostOnly)
  endif()
  string(APPEND rows "    {\"${name}\", ActionShape::${shape}},\n")
endforeach()
file(CONFIGURE OUTPUT ${OUT}.tmp @ONLY CONTENT [=[// Generated from KVSuiteExt.def by Source/SetupHostSim/ExportList.cmake.
#pragma once

#include "setuphostsim/Actions.h"

namespace sim {

struct ExportedAction {
  const char* name;
  ActionShape shape;
};

inline constexpr ExportedAction kExportedActions[] = {
@rows@};

}  // namespace sim
]=])
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)

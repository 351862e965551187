# Writes the simulator's list of the module's exports from KVSuiteExt.def, the
# one list of what the module exports: each name, in the .def's order, with
# the shape its stdcall decoration gives (@4: the host object, @8: the host
# object and a verdict).
#   cmake -DDEF=KVSuiteExt.def -DOUT=ExportList.h -P ExportList.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${DEF} lines REGEX "^[ \t]+[A-Za-z_0-9]+ = [A-Za-z_0-9]+@[48]$")
if(NOT lines)
  message(FATAL_ERROR "${DEF} lists no export in the form \"Name = Name@4\"")
endif()
set(rows "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[ \t]+([A-Za-z_0-9]+) = ([A-Za-z_0-9]+)@([48])$" _ "${line}")
  if(CMAKE_MATCH_3 STREQUAL "8")
    set(shape kHostAndVerdict)
  else()
    set(shape kHostOnly)
  endif()
  string(APPEND rows "    {\"${CMAKE_MATCH_1}\", ActionShape::${shape}},\n")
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

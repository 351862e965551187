# The module's exports as KVSuiteExt.def lists them, the one list of what the
# module exports, read for the scripts that generate from it.
#   kv_module_exports(DEF NAMES SHAPES): NAMES the exported names in the .def's
#   order; SHAPES beside each, what its stdcall decoration says it takes:
#   "host" (@4, the host object) or "verdict" (@8, the host object and a
#   verdict).
function(kv_module_exports def names_var shapes_var)
  file(STRINGS ${def} lines REGEX "^[ \t]+[A-Za-z_0-9]+ = [A-Za-z_0-9]+@[48]$")
  if(NOT lines)
    message(FATAL_ERROR "${def} lists no export in the form \"Name = Name@4\"")
  endif()
  set(names "")
  set(shapes "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[ \t]+([A-Za-z_0-9]+) = ([A-Za-z_0-9]+)@([48])$" _ "${line}")
    list(APPEND names ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_3 STREQUAL "8")
      list(APPEND shapes verdict)
    else()
      list(APPEND shapes host)
    endif()
  endforeach()
  set(${names_var} ${names} PARENT_SCOPE)
  set(${shapes_var} ${shapes} PARENT_SCOPE)
endfunction()

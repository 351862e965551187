# Turns the string tables of a resource script into a C++ source for the
# native build, so that both builds of a test fixture take their texts from
# the same file. (The module's own texts come from its PO files: Texts.cmake.)
#   cmake -DRC=KVSuiteExt.rc -DOUT=StringTable.cpp -P StringTableFromRc.cmake
file(STRINGS "${RC}" lines ENCODING UTF-8)
set(entries "")
set(language "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^LANGUAGE[ \t]+(0x[0-9A-Fa-f]+)[ \t]*,[ \t]*(0x[0-9A-Fa-f]+)")
    math(EXPR language "(${CMAKE_MATCH_2} << 10) | ${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
  elseif(line MATCHES "^[ \t]*([0-9]+)[ \t]*,[ \t]*\"(.*)\"[ \t]*$")
    if(language STREQUAL "")
      message(FATAL_ERROR "${RC}: string ${CMAKE_MATCH_1} before any LANGUAGE statement")
    endif()
    set(id "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_2}")
    string(REPLACE "\"\"" "\\\"" text "${text}")
    string(APPEND entries "    {${language}, ${id}, u\"${text}\"},\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${RC}: no strings found")
endif()
file(WRITE "${OUT}.tmp" "// Generated from ${RC}; edit that file instead.
#include \"kvplatform/Resources.h\"

namespace {
const KvStringResource kStrings[] = {
${entries}};
}  // namespace

extern const KvResourceModule kModuleResources = {kStrings, sizeof kStrings / sizeof kStrings[0]};
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")

# Packs a release: OUT_DIR/NAME.zip and its SHA-256 in OUT_DIR/NAME.zip.sha256.
#   cmake -DNAME=... -DVERSION=... -DSOURCE_DIR=... -DOUT_DIR=... -DDLL=... -DKVHOST=...
#         -DBOM_COMMAND=... -DWINE=... [-DPLAYGROUND=...] -P ReleaseArchive.cmake
# The archive is a folder NAME holding the DLL and kvhost with their symbol
# files, the DLL's decisions, the bill of materials and the notices of the
# libraries linked in (BOM_COMMAND, its arguments separated by "|", writes
# them to @BOM_FILE@ and @NOTICES_FILE@ with the time @EPOCH@), the
# playground page where one is given, the scenarios, the release notes (the
# CHANGELOG.md section of VERSION), the release's guide (docs/release/) and
# SHA256SUMS. The decisions are explore's JSON of every
# action in every language, made by the packed kvhost.exe and DLL through
# WINE (the command that runs a Windows program, its words separated by "|").
# The same inputs give the same bytes: the files go in by name in sorted
# order, all with one mode and the time SOURCE_DATE_EPOCH (by default the last
# commit's), in UTC, and without owners, access or change times, which
# `cmake -E tar --format=zip` would store.

foreach(var NAME VERSION SOURCE_DIR OUT_DIR DLL KVHOST BOM_COMMAND WINE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ReleaseArchive.cmake: -D${var}=... is required")
  endif()
endforeach()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  execute_process(COMMAND git -C ${SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR epoch STREQUAL "")
    message(FATAL_ERROR "no commit time outside a git checkout: set SOURCE_DATE_EPOCH")
  endif()
endif()
# A zip file's times start in 1980.
if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS 315532800)
  message(FATAL_ERROR "SOURCE_DATE_EPOCH \"${epoch}\" is not a time after 1980 in seconds")
endif()
find_program(ZIP zip REQUIRED)
find_program(TOUCH touch REQUIRED)

# A section of a README as the release's reader gets it: without what only a
# checkout has (from "<!-- checkout -->" to "<!-- /checkout -->") and without
# the markers the checkout's tests read ("<!-- checked: ... -->").
function(section_for_release text out)
  foreach(marks IN ITEMS "<!-- checkout -->|<!-- /checkout -->" "<!--|-->")
    string(REPLACE "|" ";" marks "${marks}")
    list(GET marks 0 open)
    list(GET marks 1 close)
    string(LENGTH "${close}" close_length)
    string(FIND "${text}" "${open}" start)
    while(NOT start EQUAL -1)
      string(SUBSTRING "${text}" ${start} -1 rest)
      string(FIND "${rest}" "${close}" end)
      if(end EQUAL -1)
        message(FATAL_ERROR "a \"${open}\" without its \"${close}\"")
      endif()
      string(SUBSTRING "${text}" 0 ${start} before)
      math(EXPR after "${end} + ${close_length}")
      string(SUBSTRING "${rest}" ${after} -1 rest)
      # What stood on lines of its own leaves neither its line nor a second empty line behind.
      if(before MATCHES "(^|\n)$" AND rest MATCHES "^\n")
        string(SUBSTRING "${rest}" 1 -1 rest)
        if(before MATCHES "(^|\n)\n$" AND rest MATCHES "^\n")
          string(SUBSTRING "${rest}" 1 -1 rest)
        endif()
      endif()
      set(text "${before}${rest}")
      string(FIND "${text}" "${open}" start)
    endwhile()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The guide's templates take sections of the READMEs written for both
# readers: a line "<!-- section of FILE: ## HEADING -->" becomes that section
# of FILE (relative to the source root), up to the next heading of its level
# or above, so that the text is written once.
function(guide_sections text out)
  set(pattern "<!-- section of ([^:>]+): (#+) ([^\n]*) -->")
  while(text MATCHES "${pattern}")
    set(marker "${CMAKE_MATCH_0}")
    set(file "${CMAKE_MATCH_1}")
    set(hashes "${CMAKE_MATCH_2}")
    set(heading "${CMAKE_MATCH_3}")
    file(READ ${SOURCE_DIR}/${file} source)
    string(FIND "\n${source}" "\n${hashes} ${heading}\n" start)
    if(start EQUAL -1)
      message(FATAL_ERROR "${file} has no section \"${hashes} ${heading}\"")
    endif()
    string(SUBSTRING "${source}" ${start} -1 section)
    string(LENGTH "${hashes} ${heading}\n" heading_length)
    string(SUBSTRING "${section}" ${heading_length} -1 body)
    # The next heading of this level or a higher one ends the section.
    string(LENGTH "${hashes}" level)
    set(end -1)
    foreach(higher RANGE 1 ${level})
      string(REPEAT "#" ${higher} next)
      string(FIND "${body}" "\n${next} " at)
      if(NOT at EQUAL -1 AND (end EQUAL -1 OR at LESS end))
        set(end ${at})
      endif()
    endforeach()
    if(NOT end EQUAL -1)
      math(EXPR end "${end} + ${heading_length}")
      string(SUBSTRING "${section}" 0 ${end} section)
    endif()
    section_for_release("${section}" section)
    string(STRIP "${section}" section)
    # A "# " line inside a code block would end the section early, inside the block.
    string(REGEX MATCHALL "(^|\n)```" fences "${section}")
    list(LENGTH fences fence_count)
    math(EXPR open_fence "${fence_count} % 2")
    if(open_fence)
      message(FATAL_ERROR "the section \"${hashes} ${heading}\" of ${file} ends inside a code block")
    endif()
    string(REPLACE "${marker}" "${section}" text "${text}")
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(stage_root ${OUT_DIR}/stage)
set(stage ${stage_root}/${NAME})
set(zip ${OUT_DIR}/${NAME}.zip)
file(REMOVE_RECURSE ${stage_root})
file(REMOVE ${zip} ${zip}.sha256)
file(MAKE_DIRECTORY ${stage}/examples)

get_filename_component(dll_name ${DLL} NAME)
get_filename_component(kvhost_name ${KVHOST} NAME)
file(COPY_FILE ${DLL} ${stage}/${dll_name})
file(COPY_FILE ${DLL}.debug ${stage}/${dll_name}.debug)
file(COPY_FILE ${KVHOST} ${stage}/${kvhost_name})
file(COPY_FILE ${KVHOST}.debug ${stage}/${kvhost_name}.debug)
set(bom_name bill-of-materials.spdx.json)
set(notices_name NOTICES.txt)
string(REPLACE "@BOM_FILE@" "${stage}/${bom_name}" bom_command "${BOM_COMMAND}")
string(REPLACE "@NOTICES_FILE@" "${stage}/${notices_name}" bom_command "${bom_command}")
string(REPLACE "@EPOCH@" "${epoch}" bom_command "${bom_command}")
string(REPLACE "|" ";" bom_command "${bom_command}")
execute_process(COMMAND ${bom_command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot write the bill of materials")
endif()
file(GLOB examples RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/examples/*.json)
if(NOT examples)
  message(FATAL_ERROR "no scenarios in ${SOURCE_DIR}/examples")
endif()
foreach(example IN LISTS examples)
  file(COPY_FILE ${SOURCE_DIR}/${example} ${stage}/${example})
endforeach()
# The scenario files' JSON Schema, for an editor beside the examples.
set(schema_name scenario.schema.json)
file(COPY_FILE ${SOURCE_DIR}/Tools/kvhost/${schema_name} ${stage}/${schema_name})

# The decisions, by the packed kvhost and DLL as a reader runs them, and read
# back by diff at once: the file that ships is one that diff takes, and its
# agreement with the DLL is the line the guide shows. explore's bound notices
# go to standard error; the output holds no path, time or machine.
get_filename_component(module_base ${DLL} NAME_WE)
set(DECISIONS ${module_base}-${VERSION}-decisions.json)
string(REPLACE "|" ";" wine "${WINE}")
function(run_kvhost output)
  execute_process(COMMAND ${wine} ${stage}/${kvhost_name} ${ARGN} WORKING_DIRECTORY ${stage}
                  OUTPUT_FILE ${output} ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "kvhost ${ARGN} failed (${status}):\n${errors}")
  endif()
endfunction()
run_kvhost(${stage}/${DECISIONS} explore --all-languages --format json)
run_kvhost(${OUT_DIR}/agreement.txt diff ${DECISIONS} ${dll_name})
file(READ ${OUT_DIR}/agreement.txt AGREEMENT)
file(REMOVE ${OUT_DIR}/agreement.txt)
string(REPLACE "\r" "" AGREEMENT "${AGREEMENT}")
string(STRIP "${AGREEMENT}" AGREEMENT)

# The release notes: the changelog's section of this version, which must have one.
file(READ ${SOURCE_DIR}/CHANGELOG.md changelog)
string(REGEX MATCH "\n## \\[?${VERSION}\\]?( [^\n]*)?\n" heading "${changelog}")
if(NOT heading)
  message(FATAL_ERROR "CHANGELOG.md has no section \"## ${VERSION}\": a release carries its notes")
endif()
string(FIND "${changelog}" "${heading}" start)
string(LENGTH "${heading}" heading_length)
math(EXPR body_start "${start} + ${heading_length}")
string(SUBSTRING "${changelog}" ${body_start} -1 notes)
string(FIND "${notes}" "\n## " end)
if(NOT end EQUAL -1)
  string(SUBSTRING "${notes}" 0 ${end} notes)
endif()
string(STRIP "${heading}" heading)
string(STRIP "${notes}" notes)
string(REGEX REPLACE "^## " "" RELEASE_HEADING "${heading}")
file(WRITE ${stage}/RELEASE-NOTES.md "# KVSuiteExt ${RELEASE_HEADING}\n\nWhat changed in this release, from the project's changelog.\n\n${notes}\n")

set(files ${dll_name} ${dll_name}.debug ${kvhost_name} ${kvhost_name}.debug ${bom_name} ${notices_name} ${DECISIONS}
    kvhost.md README.md RELEASE-NOTES.md ${schema_name} ${examples})
# The playground page, where the release built one (-DPLAYGROUND=file).
set(PLAYGROUND_ROW "")
if(PLAYGROUND)
  get_filename_component(playground_name ${PLAYGROUND} NAME)
  file(COPY_FILE ${PLAYGROUND} ${stage}/${playground_name})
  list(APPEND files ${playground_name})
  set(PLAYGROUND_ROW "| `${playground_name}` | the installer's pages with this module's rules behind them, in one file that opens from disk in a current browser: describe a computer, click through the pages, save the click-through as a scenario for kvhost |\n")
endif()

# The guide, written for a reader of this folder.
foreach(page README.md kvhost.md)
  file(READ ${SOURCE_DIR}/docs/release/${page}.in template)
  string(CONFIGURE "${template}" text @ONLY)
  guide_sections("${text}" text)
  file(WRITE ${stage}/${page} "${text}")
endforeach()

list(SORT files)
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 ${stage}/${file} sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE ${stage}/SHA256SUMS "${sums}")
list(APPEND files SHA256SUMS)
list(SORT files)

set(members "")
foreach(file IN LISTS files)
  file(CHMOD ${stage}/${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND members ${NAME}/${file})
endforeach()
execute_process(COMMAND ${TOUCH} -d @${epoch} ${members} WORKING_DIRECTORY ${stage_root}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot set the files' times")
endif()
# -X: no owners or extra times; -D: no folder entries.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -D -q ${zip} ${members}
                WORKING_DIRECTORY ${stage_root} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zip failed (${status})")
endif()
file(REMOVE_RECURSE ${stage_root})

file(SHA256 ${zip} sum)
get_filename_component(zip_name ${zip} NAME)
file(WRITE ${zip}.sha256 "${sum}  ${zip_name}\n")
message(STATUS "${zip_name}: ${sum}")

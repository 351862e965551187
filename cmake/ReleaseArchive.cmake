# Packs a release: OUT_DIR/NAME.zip and its SHA-256 in OUT_DIR/NAME.zip.sha256.
#   cmake -DNAME=... -DVERSION=... -DSOURCE_DIR=... -DOUT_DIR=... -DDLL=... -DKVHOST=...
#         -DREADME_TEMPLATE=... -DBOM_COMMAND=... [-DPLAYGROUND=...] -P ReleaseArchive.cmake
# The archive is a folder NAME holding the DLL and kvhost with their symbol
# files, the bill of materials (BOM_COMMAND, its arguments separated by "|",
# writes it to @BOM_FILE@ with the time @EPOCH@), the playground page where
# one is given, the scenarios, kvhost's guide, the installer authors' README
# and SHA256SUMS.
# The same inputs give the same bytes: the files go in by name in sorted
# order, all with one mode and the time SOURCE_DATE_EPOCH (by default the last
# commit's), in UTC, and without owners, access or change times, which
# `cmake -E tar --format=zip` would store.

foreach(var NAME VERSION SOURCE_DIR OUT_DIR DLL KVHOST README_TEMPLATE BOM_COMMAND)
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

# The README's sections for installer authors, each up to the next heading
# of its level, so that the texts are written only once.
file(READ ${SOURCE_DIR}/README.md readme)
function(readme_section heading out)
  string(FIND "${readme}" "\n## ${heading}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "README.md has no section \"## ${heading}\"")
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${readme}" ${start} -1 section)
  string(LENGTH "## ${heading}\n" heading_length)
  string(SUBSTRING "${section}" ${heading_length} -1 body)
  string(FIND "${body}" "\n## " end)
  if(NOT end EQUAL -1)
    math(EXPR end "${end} + ${heading_length} + 1")
    string(SUBSTRING "${section}" 0 ${end} section)
  endif()
  string(STRIP "${section}" section)
  set(${out} "${section}" PARENT_SCOPE)
endfunction()
readme_section("The actions, for installer authors" ACTIONS_SECTION)
readme_section("Trying the rules outside the installer: kvhost" KVHOST_SECTION)
# kvhost's guide travels as kvhost.md.
string(REPLACE "Tools/kvhost/README.md" "kvhost.md" KVHOST_SECTION "${KVHOST_SECTION}")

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
string(REPLACE "@BOM_FILE@" "${stage}/${bom_name}" bom_command "${BOM_COMMAND}")
string(REPLACE "@EPOCH@" "${epoch}" bom_command "${bom_command}")
string(REPLACE "|" ";" bom_command "${bom_command}")
execute_process(COMMAND ${bom_command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot write the bill of materials")
endif()
file(COPY_FILE ${SOURCE_DIR}/Tools/kvhost/README.md ${stage}/kvhost.md)
file(GLOB examples RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/examples/*.json)
if(NOT examples)
  message(FATAL_ERROR "no scenarios in ${SOURCE_DIR}/examples")
endif()
foreach(example IN LISTS examples)
  file(COPY_FILE ${SOURCE_DIR}/${example} ${stage}/${example})
endforeach()
configure_file(${README_TEMPLATE} ${stage}/README.md @ONLY)

set(files ${dll_name} ${dll_name}.debug ${kvhost_name} ${kvhost_name}.debug ${bom_name} kvhost.md README.md
    ${examples})
# The playground page, where the release built one (-DPLAYGROUND=file).
if(PLAYGROUND)
  get_filename_component(playground_name ${PLAYGROUND} NAME)
  file(COPY_FILE ${PLAYGROUND} ${stage}/${playground_name})
  list(APPEND files ${playground_name})
endif()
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

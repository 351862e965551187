# The Windows build as installer authors ship it: each shipped binary carries
# a version resource made from the project version; every build of one commit
# gives the same bytes, wherever and whenever it runs; the DLL ships stripped
# with its symbols in a file of its own; and release_archive packs it all.
# Outside the Windows build these functions do nothing.

set(KV_VERSION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in)
set(KV_RELEASE_ARCHIVE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ReleaseArchive.cmake)
set(KV_RELEASE_README_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/ReleaseReadme.md.in)
set(KV_RELEASE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)

if(WIN32)
  # No link time in the PE header or the export directory. No build path in
  # an image or its debug information: sources are named relative to the
  # source root and compiled there, as far as the debug information says, so
  # that a debugger started in a checkout finds them. GCC tries the last map
  # first, so a build tree inside the source tree is matched as itself.
  add_compile_options(
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# kv_version_resource(TARGET DESCRIPTION text)
# Adds a version resource to TARGET: file and product version from the
# project version, the product name, the description and the file name.
function(kv_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 KV "" "DESCRIPTION" "")
  if(NOT KV_DESCRIPTION)
    message(FATAL_ERROR "kv_version_resource(${target}): DESCRIPTION is required")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(KV_FILE_TYPE VFT_DLL)
  elseif(type STREQUAL "EXECUTABLE")
    set(KV_FILE_TYPE VFT_APP)
  else()
    message(FATAL_ERROR "kv_version_resource(${target}): a ${type} has no version resource")
  endif()
  # FILEVERSION and PRODUCTVERSION take four numbers; the missing ones are 0.
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(KV_VERSION_${part} "${PROJECT_VERSION_${part}}")
    if(KV_VERSION_${part} STREQUAL "")
      set(KV_VERSION_${part} 0)
    endif()
  endforeach()
  set(KV_VERSION ${PROJECT_VERSION})
  set(KV_PRODUCT_NAME ${PROJECT_NAME})
  set(KV_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(KV_INTERNAL_NAME "$<TARGET_FILE_BASE_NAME:${target}>")
  file(READ ${KV_VERSION_TEMPLATE} template)
  string(CONFIGURE "${template}" content @ONLY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc)
  file(GENERATE OUTPUT ${rc} CONTENT "${content}")
  target_sources(${target} PRIVATE ${rc})
endfunction()

# kv_split_debug_symbols(TARGET)
# After each link, keeps TARGET's symbols and debug information in
# TARGET_FILE.debug beside it and strips TARGET, which then names that file
# (with its checksum) for a debugger to find. Compile TARGET's sources with -g.
function(kv_split_debug_symbols target)
  if(NOT WIN32)
    return()
  endif()
  set(file $<TARGET_FILE_NAME:${target}>)
  # objcopy stamps the PE header it writes with the current time unless
  # SOURCE_DATE_EPOCH says otherwise; 0 is "no time stamp", as the linker left it.
  set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${objcopy} --only-keep-debug ${file} ${file}.debug
    COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Keeping the symbols of ${file} in ${file}.debug"
    VERBATIM)
endfunction()

# release_archive: ${KV_RELEASE_NAME}.zip in the build tree's dist/, from the
# DLL and its symbols, kvhost, the scenarios and the installer authors'
# README, with their SHA-256 sums. Its bytes depend on the sources alone: file
# times are those of SOURCE_DATE_EPOCH (by default the last commit's time).
set(KV_RELEASE_PLAYGROUND "" CACHE FILEPATH "The playground page (preset wasm) that the archive ships, if any")
if(WIN32)
  add_custom_target(release_archive
    COMMAND ${CMAKE_COMMAND}
      -DNAME=${KV_RELEASE_NAME}
      -DVERSION=${PROJECT_VERSION}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DOUT_DIR=${PROJECT_BINARY_DIR}/dist
      -DREADME_TEMPLATE=${KV_RELEASE_README_TEMPLATE}
      -DDLL=$<TARGET_FILE:KVSuiteExt>
      -DKVHOST=$<TARGET_FILE:kvhost>
      -DPLAYGROUND=${KV_RELEASE_PLAYGROUND}
      -P ${KV_RELEASE_ARCHIVE_SCRIPT}
    COMMENT "Packing dist/${KV_RELEASE_NAME}.zip"
    VERBATIM)
  add_dependencies(release_archive KVSuiteExt kvhost)
endif()

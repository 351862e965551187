# The Windows build as installer authors ship it: each shipped binary carries
# a version resource made from the project version; every build of one commit
# gives the same bytes, wherever and whenever it runs; the DLL ships stripped
# with its symbols in a file of its own; and release_archive packs it all.
# Outside the Windows build these functions do nothing.

set(KV_VERSION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in)
set(KV_RELEASE_ARCHIVE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ReleaseArchive.cmake)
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

# kv_record_link(TARGET FILE): each link of TARGET into FILE in the output
# directory writes FILE.link beside it: the static libraries it took members
# from, for the bill of materials.
set(KV_RECORD_LINK ${PROJECT_SOURCE_DIR}/scripts/lib/record-link.sh)
function(kv_record_link target file)
  if(NOT WIN32)
    return()
  endif()
  set(launcher sh ${KV_RECORD_LINK} ${KV_OUTPUT_DIRECTORY}/${file}.link)
  set_target_properties(${target} PROPERTIES CXX_LINKER_LAUNCHER "${launcher}" C_LINKER_LAUNCHER "${launcher}")
endfunction()

# The bill of materials: for the DLL and kvhost, the packages of the static
# libraries that each link used (its link record), of the header-only
# libraries kvhost compiles in, and of the tools that built them; and the
# notices of the linked libraries, from their packages' copyright files.
#   kv_bill_of_materials_command(OUT_VARIABLE FILE NOTICES_FILE EPOCH)
# The header-only libraries are known once kvhost's directory has found them:
# the commands are made at the end of the configuration.
function(kv_bill_of_materials_command out file notices epoch)
  find_program(KV_BOM_PYTHON python3 HINTS /usr/bin NO_DEFAULT_PATH)
  find_program(KV_CLANG clang++-14)
  find_program(KV_LLD NAMES ld.lld-14 ld.lld)
  set(bin ${KV_OUTPUT_DIRECTORY})
  set(${out} ${KV_BOM_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/bill-of-materials.py
      --version ${PROJECT_VERSION} --epoch ${epoch} --out ${file} --notices ${notices}
      --binary KVSuiteExt.dll ${bin}/KVSuiteExt.dll.link
        --tools ${KV_CLANG} ${KV_LLD} ${CMAKE_RC_COMPILER}
      --binary kvhost.exe ${bin}/kvhost.exe.link
        --headers ${KVHOST_JSON_INCLUDE}/nlohmann/json.hpp ${KVHOST_CLI11_INCLUDE}/CLI/CLI.hpp
        --tools ${CMAKE_CXX_COMPILER} ${CMAKE_LINKER} ${CMAKE_RC_COMPILER}
      PARENT_SCOPE)
endfunction()

# release_archive: ${KV_RELEASE_NAME}.zip in the build tree's dist/, from the
# DLL and its symbols, kvhost and its symbols, the DLL's decisions, the bill
# of materials, the playground page where one was built, the scenarios and
# the guide for installer authors, with their SHA-256 sums. Its
# bytes depend on the sources alone: file times are those of
# SOURCE_DATE_EPOCH (by default the last commit's time). An unsigned release
# (KV_RELEASE_UNSIGNED, set by scripts/release.sh --unsigned) says so in its name.
set(KV_RELEASE_PLAYGROUND "" CACHE FILEPATH "The playground page (preset wasm) that the archive ships, if any")
# A test that packs or reads the archive takes the page from the wasm tree,
# and starts with this command: without that tree built, it is skipped and
# says so (SKIP_RETURN_CODE 77).
set(KV_RELEASE_NEEDS_PAGE)
if(KV_RELEASE_PLAYGROUND)
  set(KV_RELEASE_NEEDS_PAGE sh ${PROJECT_SOURCE_DIR}/Tests/needs-other-tree.sh ${KV_RELEASE_PLAYGROUND} wasm --)
endif()
option(KV_RELEASE_UNSIGNED "The release is packed unsigned, and named so" OFF)
if(KV_RELEASE_UNSIGNED)
  string(APPEND KV_RELEASE_NAME -unsigned)
endif()
function(kv_release_rules)
  # The archive's time goes in where the packing knows it.
  kv_bill_of_materials_command(bom @BOM_FILE@ @NOTICES_FILE@ @EPOCH@)
  string(REPLACE ";" "|" bom "${bom}")
  # The decisions are made by the packed kvhost.exe under Wine, in this tree's prefix.
  list(JOIN KV_WINE_COMMAND "|" wine)
  # The same commands for the packing of signed copies (scripts/check-signing.sh --tree).
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/release-bill-of-materials.txt CONTENT "${bom}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/release-wine.txt CONTENT "${wine}")
  add_custom_target(release_archive
    COMMAND ${CMAKE_COMMAND}
      -DNAME=${KV_RELEASE_NAME}
      -DVERSION=${PROJECT_VERSION}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DOUT_DIR=${PROJECT_BINARY_DIR}/dist
      -DDLL=${KV_SHIPPED_DLL}
      -DKVHOST=$<TARGET_FILE:kvhost>
      "-DBOM_COMMAND=${bom}"
      "-DWINE=${wine}"
      -DPLAYGROUND=${KV_RELEASE_PLAYGROUND}
      -P ${KV_RELEASE_ARCHIVE_SCRIPT}
    COMMENT "Packing dist/${KV_RELEASE_NAME}.zip"
    VERBATIM)
  add_dependencies(release_archive KVSuiteExt kvhost)
  if(KV_BUILD_TESTS)
    # The bill of materials names every static library that the two links used.
    set(test_bom ${PROJECT_BINARY_DIR}/bill-of-materials-test.spdx.json)
    set(test_notices ${PROJECT_BINARY_DIR}/notices-test.txt)
    kv_bill_of_materials_command(bom ${test_bom} ${test_notices} 315532800)
    add_test(NAME release.bill-of-materials-generated COMMAND ${bom})
    set_tests_properties(release.bill-of-materials-generated PROPERTIES FIXTURES_SETUP bill_of_materials)
    add_test(NAME release.bill-of-materials-names-every-linked-library
             COMMAND ${KV_BOM_PYTHON} ${PROJECT_SOURCE_DIR}/Tests/Hardening/check-bill-of-materials.py ${test_bom}
                     --notices ${test_notices}
                     --binary KVSuiteExt.dll ${KV_OUTPUT_DIRECTORY}/KVSuiteExt.dll.link
                       --package mingw-w64-i686-dev
                     --binary kvhost.exe ${KV_OUTPUT_DIRECTORY}/kvhost.exe.link
                       --package mingw-w64-i686-dev g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
                       nlohmann-json3-dev libcli11-dev)
    set_tests_properties(release.bill-of-materials-names-every-linked-library PROPERTIES
                         FIXTURES_REQUIRED bill_of_materials)

    # The archive as a reader gets it: unpacked into an empty folder, its guide's links and commands
    # hold there, with its own kvhost and DLL; the DLL agrees with the decisions beside it, and the
    # module with one rule changed (Tests/kvhost/explore) does not. The packing runs kvhost under
    # Wine; release.reproducible packs the same archive again.
    set(guide_check ${KV_BOM_PYTHON} ${PROJECT_SOURCE_DIR}/Tests/Hardening/check-release-guide.py
        --source ${PROJECT_SOURCE_DIR})
    add_test(NAME release.archive
             COMMAND ${KV_RELEASE_NEEDS_PAGE} ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target release_archive)
    add_test(NAME release.guide-stands-alone
             COMMAND ${KV_RELEASE_NEEDS_PAGE} ${guide_check} --archive ${PROJECT_BINARY_DIR}/dist/${KV_RELEASE_NAME}.zip
                     --work ${PROJECT_BINARY_DIR}/release-guide --wine-prefix ${KV_WINEPREFIX}
                     --changed-module $<TARGET_FILE:KVSuiteExtChanged>)
    set_tests_properties(release.archive PROPERTIES FIXTURES_SETUP release_archive FIXTURES_REQUIRED wine)
    set_tests_properties(release.guide-stands-alone PROPERTIES FIXTURES_REQUIRED "wine;release_archive")
    set_tests_properties(release.archive release.guide-stands-alone PROPERTIES RESOURCE_LOCK release_archive
                         SKIP_RETURN_CODE 77)
    # What the check finds in a guide with a fault of each kind.
    add_test(NAME release.guide-check-finds-each-fault
             COMMAND ${guide_check} --folder ${PROJECT_SOURCE_DIR}/Tests/Hardening/broken-guide
                     --expect ${PROJECT_SOURCE_DIR}/Tests/Hardening/broken-guide.problems)
    # The release's checks, which the inner loop leaves out (the test presets *-quick).
    set_tests_properties(release.bill-of-materials-generated release.bill-of-materials-names-every-linked-library
                         release.archive release.guide-stands-alone release.guide-check-finds-each-fault
                         PROPERTIES LABELS release)
  endif()
endfunction()
if(WIN32 AND NOT KV_SHIPPED_DLL_BUILD)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kv_release_rules)
endif()

# A test program run once, its cases reported one by one: the run leaves a
# result file per case (see Support/Main.cpp), and each case is a CTest test
# that reads its file. The cases are listed from the built program, as
# gtest_discover_tests lists them, and keep the names it gives them.
#   kv_add_case_results(PROGRAM [PREFIX prefix] [ENVIRONMENT NAME=VALUE...] [RUN_PROPERTIES ...])
# The program's main is Support/Main.cpp. PREFIX starts each case's name, as
# gtest_discover_tests' TEST_PREFIX does; RUN_PROPERTIES go to the run (the
# one test that starts the program).
function(kv_add_case_results program)
  cmake_parse_arguments(PARSE_ARGV 1 R "" "PREFIX" "ENVIRONMENT;RUN_PROPERTIES")
  set(results ${CMAKE_CURRENT_BINARY_DIR}/${program}.results)
  set(cases ${CMAKE_CURRENT_BINARY_DIR}/${program}.cases.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${program}.include.cmake)
  set(run run.${program})
  set(emulator)
  if(WIN32)
    set(emulator ${KV_WINE_COMMAND})
  endif()
  list(JOIN emulator "|" emulator_joined)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${emulator_joined}" -DPROGRAM=$<TARGET_FILE:${program}>
            -DRESULTS=${results} -DRUN=${run} -DOUT=${cases} -DPREFIX=${R_PREFIX}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CaseResults/List.cmake
    BYPRODUCTS ${cases}
    VERBATIM)
  add_test(NAME ${run}
           COMMAND sh ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CaseResults/run.sh ${results}
                   ${emulator} $<TARGET_FILE:${program}> --gtest_brief=1)
  set_tests_properties(${run} PROPERTIES FIXTURES_SETUP ${run} ENVIRONMENT "${R_ENVIRONMENT}" ${R_RUN_PROPERTIES})
  file(WRITE ${include}
       "if(EXISTS \"${cases}\")\n  include(\"${cases}\")\nelse()\n"
       "  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

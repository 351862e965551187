# Lists the cases of a built test program and writes, for CTest, one test per
# case that reads the case's result file, and needs the program's run first.
#   cmake -DEMULATOR=a|b -DPROGRAM=exe -DRESULTS=folder -DRUN=name -DOUT=file [-DPREFIX=p] -P List.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}")
endif()
# Lines end in CRLF under Wine; a parameter's description follows "  # ".
string(REPLACE "\r" "" listing "${listing}")
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[][;]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ ]+)")
    set(case "${suite}${CMAKE_MATCH_1}")
    set(name "${PREFIX}${case}")
    string(REPLACE "/" "-" file "${case}")
    string(APPEND script "add_test([==[${name}]==] \"${CMAKE_COMMAND}\" -E cat [==[${RESULTS}/${file}]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES FIXTURES_REQUIRED ${RUN} "
           "PASS_REGULAR_EXPRESSION \"^passed\" SKIP_REGULAR_EXPRESSION \"^skipped\"")
    if(name MATCHES "(^|\\.)DISABLED_")
      string(APPEND script " DISABLED TRUE")
    endif()
    string(APPEND script ")\n")
    math(EXPR count "${count} + 1")
  elseif(line MATCHES "^([^ ]+\\.)$")
    set(suite "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test")
endif()
file(WRITE "${OUT}" "${script}")

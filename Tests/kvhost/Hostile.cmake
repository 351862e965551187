# Hostile input, as a CI system may feed kvhost by mistake: each row is the
# command, the exit status and the one line kvhost writes to standard error.
# A bad file is one line with its place and exit status 2, and the good file
# played beside it still plays (its result is in the count and the JUnit).
#   cmake -DKVHOST=a|b -DWORK=dir -DNATIVE=ON|OFF -P Hostile.cmake   (from the source root)
string(REPLACE "|" ";" kvhost "${KVHOST}")
set(h Tests/kvhost/hostile)
set(good Tests/kvhost/samples.json)
file(MAKE_DIRECTORY ${WORK})

# The large files are made here, not kept in the repository.
string(REPEAT "[" 100000 brackets)
file(WRITE ${WORK}/deep-array.json "${brackets}")
string(REPEAT "{\"a\":" 100000 members)
file(WRITE ${WORK}/deep-object.json "{\"steps\": ${members}")
string(REPEAT "\"InitSummary\", " 100000 steps)
file(WRITE ${WORK}/many-steps.json "{\"steps\": [${steps}\"InitSummary\"]}")
# 2^17 distinct names, each doubling the list: a loop of 10^5 takes CMake seconds.
set(properties "\"p\": \"\", ")
foreach(i RANGE 1 17)
  string(REGEX REPLACE "\"([a-z]*)\": \"\", " "\"\\1a\": \"\", \"\\1b\": \"\", " properties "${properties}")
endforeach()
file(WRITE ${WORK}/many-properties.json "{\"properties\": {${properties}\"Q\": \"\"}, \"steps\": [\"InitSummary\"]}")
string(REPEAT " " 1048576 mebibyte)
file(WRITE ${WORK}/too-large.json "")
foreach(i RANGE 32)
  file(APPEND ${WORK}/too-large.json "${mebibyte}")
endforeach()

set(count "1 passed, 1 failed")
# Each row: a name | the command's arguments, joined by "," | the exit status
# | the line on standard error, without "kvhost: " (nothing for none); <sc>
# stands for a semicolon. With --json the closing count follows on standard error.
set(rows
  "quiet before the command|--quiet,play,${good}|0|"
  "update before the command|--update,--json,play,${good}|0|${good}: 10 steps recorded, no expectation changed\nkvhost: 1 passed, 0 failed"
  "null host before the command|--null-host,run,InitSummary|0|"
  "a flag of another command before it|--quiet,run,InitSummary|2|--quiet is not an option of run (kvhost run --help shows its options)"
  "nested 100000 lists deep|play,${WORK}/deep-array.json,${good}|2|${WORK}/deep-array.json:1:65: nested more than 64 levels deep"
  "nested 100000 objects deep|play,${WORK}/deep-object.json,${good}|2|${WORK}/deep-object.json:1:326: nested more than 64 levels deep"
  "a number out of range|play,${h}/number-overflow.json,${good}|2|${h}/number-overflow.json:3:52: number overflow parsing '1e400'"
  "a negative number out of range|play,${h}/negative-overflow.json,${good},--json|2|${h}/negative-overflow.json:1:12: number overflow parsing '-1e309'"
  "a Latin-1 byte with --json|play,${h}/latin1.json,${good},--json|2|${h}/latin1.json:1:15: syntax error while parsing value - invalid string: ill-formed UTF-8 byte<sc> last read: '\"caf�\"'"
  "a style beyond 32 bits|play,${h}/style-too-large.json,${good}|2|${h}/style-too-large.json:3:81: step 1: steps[0].expect.messages[0].style: must be a whole number from -2147483648 to 2147483647"
  "a NUL in an action's name|play,${h}/nul-in-action.json,${good}|2|${h}/nul-in-action.json:1:12: step 1: steps[0]: unknown action \"InitSummary\\u0000Elsewhere\" (kvhost list shows the module's actions)"
  "a format character in a click|play,${h}/format-in-click.json,${good}|2|${h}/format-in-click.json:1:22: step 1: steps[0].click: no click handler serves \"TAVROWS\\u202e\""
  "more steps than the cap|play,${WORK}/many-steps.json,${good}|2|${WORK}/many-steps.json:1:1500012: step 100001: steps[100000]: the scenario has more than the 100000 steps kvhost plays"
  "more properties than the cap|play,${WORK}/many-properties.json,${good}|2|${WORK}/many-properties.json:1:16: properties: holds 131073 properties, more than the 100000 kvhost plays"
  "explore's JSON with a style beyond 32 bits|diff,${h}/explore-style.json,${h}/explore-style.json|2|${h}/explore-style.json: actions[0].outcomes[0].events[0].style: is not what explore writes (not the JSON of kvhost explore)"
  "explore's JSON nested too deep|diff,${WORK}/deep-array.json,${h}/explore-style.json|2|${WORK}/deep-array.json:1:65: nested more than 64 levels deep"
  "a file larger than the cap|play,${WORK}/too-large.json,${good}|2|${WORK}/too-large.json: larger than 32 MiB, more than a scenario can be"
)
if(NATIVE)
  # Wine gives a Windows program neither the device nor a name that is not UTF-8.
  string(ASCII 255 ff)
  file(WRITE "${WORK}/name-${ff}.json" "{\"steps\": [\"InitSummary\"]}")
  list(APPEND rows
    "/dev/zero as a scenario|play,/dev/zero,${good}|2|/dev/zero: larger than 32 MiB, more than a scenario can be"
    "a file name with byte 0xFF with --json|play,${WORK}/name-${ff}.json,--json|0|1 passed, 0 failed")
endif()

set(failed 0)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|([^|]*)\\|(.*)$" parts "${row}")
  set(name "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" args "${CMAKE_MATCH_2}")
  set(status "${CMAKE_MATCH_3}")
  string(REPLACE "<sc>" ";" line "${CMAKE_MATCH_4}")
  string(REGEX REPLACE "[^a-zA-Z0-9]+" "-" stem "${name}")
  set(junit ${WORK}/${stem}.xml)
  if(args MATCHES "^play;" AND NOT args MATCHES "--json")
    list(APPEND args --junit ${junit})
  endif()
  execute_process(COMMAND ${kvhost} ${args} RESULT_VARIABLE actual OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\r\n" "\n" err "${err}")
  string(REPLACE "\r\n" "\n" out "${out}")
  set(expected "")
  if(NOT line STREQUAL "")
    set(expected "kvhost: ${line}\n")
  endif()
  if(status EQUAL 2 AND args MATCHES "--json")
    string(APPEND expected "kvhost: ${count}\n")
  endif()
  set(problems "")
  if(NOT actual STREQUAL status)
    string(APPEND problems "\n  exit status ${actual}, expected ${status}")
  endif()
  if(NOT err STREQUAL expected)
    string(APPEND problems "\n  standard error:\n${err}  expected:\n${expected}")
  endif()
  # The good file beside a bad one played, and the bad one is an error in the JUnit.
  if(status EQUAL 2 AND args MATCHES "${good}")
    if(args MATCHES "--json")
      if(NOT out MATCHES "\"passed\": true")
        string(APPEND problems "\n  the good file did not pass:\n${out}")
      endif()
    elseif(NOT out MATCHES "\n${count}\n$")
      string(APPEND problems "\n  standard output does not end with \"${count}\":\n${out}")
    else()
      file(READ ${junit} report)
      if(NOT report MATCHES "<error type=\"scenario not played\"" OR NOT report MATCHES "errors=\"1\"")
        string(APPEND problems "\n  the JUnit report has no error:\n${report}")
      endif()
    endif()
  endif()
  if(NOT problems STREQUAL "")
    message("${name}: kvhost ${args}${problems}")
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} hostile input(s) not met as expected")
endif()

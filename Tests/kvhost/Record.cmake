# Records a scenario's expectations and checks what came of it:
#   cmake -DCOMMAND=a|b|kvhost -DSOURCE=scenario.json -DWORK=dir -DRECORDED=regex|regex... -P Record.cmake
# The copy in WORK is rewritten by `play --update`, must then pass a plain
# play, must hold each RECORDED regex, and a second update must leave its
# bytes as they are.
string(REPLACE "|" ";" command "${COMMAND}")
get_filename_component(name "${SOURCE}" NAME)
set(scenario "${WORK}/${name}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${SOURCE}" "${scenario}")

function(kvhost expected_status)
  execute_process(COMMAND ${command} ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL expected_status)
    message(FATAL_ERROR "kvhost ${ARGN}: exit status ${status}, expected ${expected_status}\n--- standard output\n${out}--- standard error\n${err}")
  endif()
endfunction()

kvhost(0 play --update "${scenario}")
file(READ "${scenario}" first)
kvhost(0 play "${scenario}")
string(REPLACE "|" ";" recorded "${RECORDED}")
foreach(regex IN LISTS recorded)
  if(NOT first MATCHES "${regex}")
    message(FATAL_ERROR "the recorded scenario does not hold ${regex}:\n${first}")
  endif()
endforeach()
kvhost(0 play --update "${scenario}")
file(READ "${scenario}" second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "a second update changed the scenario:\n--- first\n${first}--- second\n${second}")
endif()

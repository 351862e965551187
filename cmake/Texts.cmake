# The module's texts: one gettext PO file per language in
# Source/Install/KVSuiteExt/Texts/, read by cmake/texts.py. At configure time
# this gives the string table's languages (KV_TEXT_LANGUAGES, tag=id pairs,
# the source language first); kv_generate_texts() makes, at every build, after
# the checks of every file, the string tables of the module and the header
# the hosting programs and the tests read (target kvtexts).
set(KV_TEXTS_DIR ${PROJECT_SOURCE_DIR}/Source/Install/KVSuiteExt/Texts)
set(KV_TEXTS_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/texts.py)
find_program(KV_TEXTS_PYTHON python3 HINTS /usr/bin NO_DEFAULT_PATH DOC "Python 3 with Debian's python3-polib")
find_program(KV_MSGFMT msgfmt NO_CMAKE_FIND_ROOT_PATH DOC "gettext's msgfmt, which checks every PO file")
if(NOT KV_TEXTS_PYTHON OR NOT KV_MSGFMT)
  message(FATAL_ERROR "The module's texts need python3 with polib and gettext (Debian: python3-polib gettext)")
endif()
file(GLOB KV_TEXT_FILES CONFIGURE_DEPENDS ${KV_TEXTS_DIR}/*.po)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_TEXT_FILES} ${KV_TEXTS_SCRIPT})

# The longest text the module shows whole: its load buffer's limit less the
# terminating NUL.
set(kv_limit_header ${PROJECT_SOURCE_DIR}/Source/Install/KVSuiteExt/Frame/LocalizedMessage.h)
file(STRINGS ${kv_limit_header} kv_limit_line REGEX "kLoadLimit = [0-9]+")
if(NOT kv_limit_line MATCHES "kLoadLimit = ([0-9]+)")
  message(FATAL_ERROR "${kv_limit_header} no longer says kLoadLimit = <number>;")
endif()
math(EXPR KV_TEXT_LIMIT "${CMAKE_MATCH_1} - 1")

set(KV_TEXTS_BINARY_DIR ${PROJECT_BINARY_DIR}/texts)
set(KV_TEXTS_RC ${KV_TEXTS_BINARY_DIR}/KVSuiteExt.rc)
set(KV_TEXTS_CPP ${KV_TEXTS_BINARY_DIR}/StringTable.cpp)
set(KV_TEXTS_PSEUDO_RC ${KV_TEXTS_BINARY_DIR}/KVSuiteExt-pseudo.rc)
set(KV_TEXTS_PSEUDO_CPP ${KV_TEXTS_BINARY_DIR}/StringTablePseudo.cpp)
set(KV_TEXTS_PSEUDO_PO ${KV_TEXTS_BINARY_DIR}/qps_ploc.po)
file(MAKE_DIRECTORY ${KV_TEXTS_BINARY_DIR})
execute_process(
  COMMAND ${KV_TEXTS_PYTHON} ${KV_TEXTS_SCRIPT} languages --cmake ${KV_TEXTS_BINARY_DIR}/Languages.cmake
          ${KV_TEXT_FILES}
  RESULT_VARIABLE kv_texts_result ERROR_VARIABLE kv_texts_error)
if(NOT kv_texts_result EQUAL 0)
  message(FATAL_ERROR "${kv_texts_error}")
endif()
include(${KV_TEXTS_BINARY_DIR}/Languages.cmake)

# Brings en_US.po's texts and notes into the other files: run after a change
# to an English text (the translations of a changed text become fuzzy).
add_custom_target(texts-update
  COMMAND ${KV_TEXTS_PYTHON} ${KV_TEXTS_SCRIPT} update ${KV_TEXT_FILES}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)

# kv_generate_texts(MANIFEST file [PSEUDO])
# The checks, then the shipped string table (KV_TEXTS_RC for windres,
# KV_TEXTS_CPP natively) and the kvtexts header. PSEUDO adds the test build's
# table, the shipped languages and the pseudo-locale qps-ploc made by podebug
# from en_US.po (KV_TEXTS_PSEUDO_RC, KV_TEXTS_PSEUDO_CPP).
function(kv_generate_texts)
  cmake_parse_arguments(PARSE_ARGV 0 KV "PSEUDO" "MANIFEST" "")
  set(dir ${KV_TEXTS_BINARY_DIR})
  set(outputs ${KV_TEXTS_RC} ${KV_TEXTS_CPP} ${dir}/kvtexts/Texts.h)
  set(arguments --rc ${KV_TEXTS_RC} --cpp ${KV_TEXTS_CPP} --header ${dir}/kvtexts/Texts.h)
  if(KV_PSEUDO)
    find_program(KV_PODEBUG podebug NO_CMAKE_FIND_ROOT_PATH DOC "translate-toolkit's pseudo-translator")
    if(NOT KV_PODEBUG)
      message(FATAL_ERROR "The pseudo-locale of the tests needs podebug (Debian: translate-toolkit)")
    endif()
    list(APPEND outputs ${KV_TEXTS_PSEUDO_PO} ${KV_TEXTS_PSEUDO_RC} ${KV_TEXTS_PSEUDO_CPP})
    list(APPEND arguments --podebug ${KV_PODEBUG} --pseudo ${KV_TEXTS_PSEUDO_PO} --pseudo-rc ${KV_TEXTS_PSEUDO_RC}
         --pseudo-cpp ${KV_TEXTS_PSEUDO_CPP})
  endif()
  file(MAKE_DIRECTORY ${dir}/kvtexts)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${KV_TEXTS_PYTHON} ${KV_TEXTS_SCRIPT} generate --limit ${KV_TEXT_LIMIT} --msgfmt ${KV_MSGFMT}
            --manifest ${KV_MANIFEST} ${arguments} ${KV_TEXT_FILES}
    DEPENDS ${KV_TEXT_FILES} ${KV_TEXTS_SCRIPT} ${kv_limit_header}
    COMMENT "Checking the module's texts and making its string tables"
    VERBATIM)
  add_custom_target(kvtexts_generated DEPENDS ${outputs})
  add_library(kvtexts INTERFACE)
  target_include_directories(kvtexts INTERFACE ${dir})
  add_dependencies(kvtexts kvtexts_generated)
endfunction()

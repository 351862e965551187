# kvhost's tests: the shipped scenarios against the module, and kvhost's own
# behaviour as its users meet it. Every command runs from the source root, so
# the file names in messages are the ones written here.
include(GoogleTest)

add_executable(kvhost_tests ${CMAKE_CURRENT_LIST_DIR}/UnitTest.cpp)
target_link_libraries(kvhost_tests PRIVATE kvhost_core GTest::gtest_main kv_warnings)
add_dependencies(kvhost_tests KVSuiteExt)

add_executable(kvhost_xmlcheck ${CMAKE_CURRENT_LIST_DIR}/XmlCheck.cpp)
target_link_libraries(kvhost_xmlcheck PRIVATE kvhost_core kv_warnings)

if(WIN32)
  target_link_options(kvhost_tests PRIVATE -static)
  target_link_options(kvhost_xmlcheck PRIVATE -static)
  list(JOIN KV_WINE_COMMAND "|" kvhost_emulator)
  set(kvhost_emulator "${kvhost_emulator}|")
  set(kvhost_unit_fixture FIXTURES_REQUIRED wine)
else()
  set(kvhost_emulator "")
  set(kvhost_unit_fixture)
endif()
gtest_discover_tests(kvhost_tests TEST_PREFIX kvhost.unit. DISCOVERY_TIMEOUT 120 PROPERTIES ${kvhost_unit_fixture})

# kvhost_test(NAME ARGS... STATUS n [STDOUT regex] [STDERR regex] [STDERR_LINES n]
#             [JSON path=value|...] [PROGRAM target] [PROPERTIES ...])
function(kvhost_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "STATUS;STDOUT;STDERR;STDERR_LINES;JSON;PROGRAM" "ARGS;PROPERTIES")
  if(NOT T_PROGRAM)
    set(T_PROGRAM kvhost)
  endif()
  list(JOIN T_ARGS "|" args)
  set(defines "-DCOMMAND=${kvhost_emulator}$<TARGET_FILE:${T_PROGRAM}>|${args}" -DSTATUS=${T_STATUS})
  foreach(key STDOUT STDERR STDERR_LINES JSON)
    if(DEFINED T_${key})
      list(APPEND defines "-D${key}=${T_${key}}")
    endif()
  endforeach()
  add_test(NAME kvhost.${name}
           COMMAND ${CMAKE_COMMAND} ${defines} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Expect.cmake
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  if(T_PROPERTIES)
    set_tests_properties(kvhost.${name} PROPERTIES ${T_PROPERTIES})
  endif()
  if(WIN32)
    set_property(TEST kvhost.${name} APPEND PROPERTY FIXTURES_REQUIRED wine)
  endif()
endfunction()

# A clear one-line error and exit status 2, before any trace.
function(kvhost_error name message)
  kvhost_test(error.${name} ARGS ${ARGN} STATUS 2 STDOUT "^$" STDERR "^kvhost: ${message}" STDERR_LINES 1)
endfunction()

set(tests Tools/kvhost/tests)

# The shipped scenarios: what they expect is what the module does.
file(GLOB examples RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.json)
if(NOT examples)
  message(FATAL_ERROR "no scenarios in examples/")
endif()
foreach(example IN LISTS examples)
  get_filename_component(stem ${example} NAME_WE)
  kvhost_test(examples.${stem} ARGS play ${example} STATUS 0 STDOUT "\n== passed: [^\n]*\n\n$" STDERR_LINES 0)
endforeach()
foreach(scenario samples simulated-registry windows-version)
  kvhost_test(scenario.${scenario} ARGS play ${tests}/${scenario}.json STATUS 0 STDOUT "\n== passed: " STDERR_LINES 0)
endforeach()

# On the real computer there is no kiosk product and no Windows XP: the same
# scenarios fail there, so it is the simulated computer that the module saw.
kvhost_test(real_computer.registry ARGS --real-computer play ${tests}/simulated-registry.json STATUS 1
            STDOUT "registry +HKLM\\\\Software\\\\Kelvorin\\\\Products\\\\Tavro Kiosk: not found\n")
kvhost_test(real_computer.version ARGS --real-computer play ${tests}/windows-version.json STATUS 1
            STDOUT "UNMET +property XP\n +expected \"1\"\n +actual +null\n")

# list: the 23 actions, in order, each once.
set(actions
  ValidateTavroWS ValidateTavroKiosk ValidateTavroAdminTool ValidateClientFeatures ValidateAdminFeatures
  Clicked_CardReaders Clicked_ValidityNonSecure Clicked_ValiditySecure Clicked_ValiditySecure2 Clicked_Felica
  Clicked_SkarnTool Clicked_TavroWS Clicked_TavroKiosk Clicked_TavroAdminTool InitClientFeatures
  InitAdminFeatures ShowDriversModal ShowMaintDriversModal InitSummary InitMaintSummary
  KVSuiteExt_Validate KVSuiteExt_Evaluate ShowMessageBox)
list(JOIN actions " [^\n]*\n" actions_regex)
kvhost_test(list ARGS list STATUS 0 STDOUT "^${actions_regex} [^\n]*\n$" STDERR_LINES 0)

# run: every host call in the order it happened, the result, then what changed.
kvhost_test(run.trace ARGS run Clicked_TavroWS TAVROWS=true FEATURE[TavroWS].installState=0 STATUS 0 STDERR_LINES 0
  STDOUT "\n +read +TAVROWS = \"true\"\n +log +\"TAVROWS = 'true'\"\n +read +FEATURE\\[TavroWS\\]\\.installState = \"0\"\n +read +TAVROKIOSK \\(not set\\)\n +registry +HKLM\\\\Software\\\\Kelvorin\\\\Products\\\\Tavro Kiosk: not found\n +write +FEATURE\\[TavroWS\\]\\.actionState = \"install\"\n +result +S_OK\n +changed +FEATURE\\[TavroWS\\]\\.actionState: \\(not set\\) -> \"install\"\n$")
kvhost_test(run.json ARGS run --json InitSummary FEATURE[TavroWS].actionState=install FEATURE[Felica].actionState=install
  STATUS 0 STDERR_LINES 0
  JSON "result=S_OK|events/0/type=read|events/0/name=FEATURE[TavroWS].actionState|events/0/value=install|events/8/type=write|events/8/value=Tavro Halvane Workstation\n\nFelica Driver\n\n|changed/0/name=KVInstallSummary")
kvhost_test(run.null_host ARGS run InitSummary --null-host STATUS 0 STDOUT "\n +computer [^\n]*\n +result +E_POINTER\n +changed +nothing\n$")
kvhost_test(run.without_host_api ARGS run InitSummary --refuse HostApi STATUS 0 STDOUT "\n +computer [^\n]*\n +result +E_INVALIDARG\n +changed +nothing\n$")
kvhost_test(run.without_host_api_basic ARGS run KVSuiteExt_Validate --refuse HostApiBasic STATUS 0 STDOUT "\n +result +E_INVALIDARG\n")
kvhost_test(run.dialog ARGS run ShowMaintDriversModal STATUS 0 STDOUT "\n +dialog +\"KVMaintDrivers\", answered OK\n +result +S_OK\n")
kvhost_test(run.access_denied ARGS run InitAdminFeatures --access-denied admin-tools --installed server STATUS 0
  STDOUT "Tavro Administration Tools: access denied\n.*Tavro for AD Workstation: not found\n.*Tavro for Active Directory Server: found\n +log +\"Tavro Server is installed\"\n +write +FEATURE\\[TavroAdminTool\\]\\.actionState = \"install\"\n")

# The message boxes in the language asked for, by name or id, printed as UTF-8.
foreach(case
    "fr|workstation|Clicked_TavroKiosk|TAVROKIOSK|Tavro Halvane Workstation est déjà installé\\."
    "0x0007|workstation|Clicked_TavroKiosk|TAVROKIOSK|Tavro Halvane Workstation bereits installiert ist\\."
    "ja|kiosk|Clicked_TavroWS|TAVROWS|Tavro Halvane Kioskが既にインストールされています。"
    "ZH-tw|kiosk|Clicked_TavroWS|TAVROWS|Tavro Halvane Kiosk已經安裝。"
    "2052|kiosk|Clicked_TavroWS|TAVROWS|Tavro Halvane Kiosk已经安装。"
    "ko|kiosk|Clicked_TavroWS|TAVROWS|Tavro Halvane Kiosk이 이미 설치되어 있습니다\\.")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 language)
  list(GET case 1 product)
  list(GET case 2 action)
  list(GET case 3 checkbox)
  list(GET case 4 text)
  kvhost_test(run.language_${language} ARGS run ${action} ${checkbox}=true --installed ${product} --language ${language}
    STATUS 0 STDOUT "\n +message +\"Kelvorin client\", style 48 \\(OK button, warning icon\\), answered OK\n +\"${text} ")
endforeach()
# Without --language the simulated computer speaks English, whatever the machine's locale.
kvhost_test(run.language_default ARGS run Clicked_TavroWS TAVROWS=true --installed kiosk STATUS 0
  STDOUT "\n +\"Tavro Halvane Kiosk is already installed\\. " PROPERTIES ENVIRONMENT LC_ALL=de_DE.UTF-8)

# Bad input.
kvhost_error(malformed_scenario "${tests}/malformed\\.json:5:22: syntax error while parsing array - unexpected string literal" play ${tests}/malformed.json)
kvhost_error(malformed_among_good "${tests}/malformed\\.json:5:22: " play examples/first-installation.json ${tests}/malformed.json)
kvhost_error(unreadable_scenario "${tests}/absent\\.json: cannot be read\n" play ${tests}/absent.json)
kvhost_error(unknown_action "unknown action \"Clicked_Nobody\" " run Clicked_Nobody)
kvhost_error(unknown_action_in_scenario "${tests}/unknown-action\\.json: steps\\[1\\]\\.action: unknown action \"Clicked_Nobody\" " play ${tests}/unknown-action.json)
kvhost_error(unknown_language "unknown language \"xx\" \\(one of en-US, de, es, fr, it, ja, ko, pt, zh-TW, zh-CN, " run InitMaintSummary --language xx)
kvhost_error(language_outside_the_table "unknown language \"0x0407\" " run InitMaintSummary --language 0x0407)
kvhost_error(unknown_language_in_scenario "${tests}/unknown-language\\.json: computer: unknown language \"tlh\" " play ${tests}/unknown-language.json)
kvhost_error(missing_module "cannot load the module nowhere/KVSuiteExt-missing: " --module nowhere/KVSuiteExt-missing list)
kvhost_error(unknown_product "unknown product \"kioskk\" \\(one of workstation, kiosk, server, admin-tools\\)\n" run Clicked_TavroWS --installed kioskk)
kvhost_error(unknown_windows "unknown Windows version \"vista2\" " run InitClientFeatures --windows vista2)
kvhost_error(unknown_option "unknown option --verbose " list --verbose)
kvhost_error(no_command "no command: list, run or play ")
kvhost_error(option_of_another_command "--junit is not an option of run\n" run InitSummary --junit report.xml)
kvhost_error(real_and_simulated "--language describes the simulated computer" --real-computer run InitSummary --language de)
kvhost_error(property_without_value "expected a property as NAME=VALUE, not \"TAVROWS\"\n" run Clicked_TavroWS TAVROWS)

# An unmet expectation: exit status 1, the step and expected beside actual;
# the scenario stops there, the next one still plays.
kvhost_test(unmet.trace ARGS play ${tests}/unmet-expectation.json STATUS 1 STDERR_LINES 1
  STDOUT "\n +UNMET +property FEATURE\\[TavroWS\\]\\.actionState\n +expected \"remove\"\n +actual +\"install\"\n-- properties changed by the scenario\n.*\n== FAILED: [^\n]*, at step 2\\. expects \"remove\" where the module writes \"install\"\n\n$"
  STDERR "^kvhost: ${tests}/unmet-expectation\\.json: step 2\\. expects \"remove\" where the module writes \"install\": property FEATURE\\[TavroWS\\]\\.actionState: expected \"remove\", actual \"install\"\n$")
kvhost_test(unmet.json ARGS play --json ${tests}/unmet-expectation.json examples/admin-tools.json STATUS 1 STDERR_LINES 1
  JSON "passed=OFF|scenarios/0/passed=OFF|scenarios/0/steps/0/unmet=null|scenarios/0/steps/1/unmet/what=property FEATURE[TavroWS].actionState|scenarios/0/steps/1/unmet/expected=remove|scenarios/0/steps/1/unmet/actual=install|scenarios/0/steps/2/played=OFF|scenarios/1/passed=ON")

# The JUnit report: well-formed, one suite per scenario, one case per step.
set(junit ${CMAKE_CURRENT_BINARY_DIR}/kvhost-junit.xml)
kvhost_test(junit.write ARGS play --junit ${junit} examples/first-installation.json ${tests}/unmet-expectation.json
  STATUS 1 PROPERTIES FIXTURES_SETUP kvhost_junit)
kvhost_test(junit.well_formed PROGRAM kvhost_xmlcheck ARGS ${junit} STATUS 0 PROPERTIES FIXTURES_REQUIRED kvhost_junit
  STDOUT "^testsuites name=kvhost tests=12 failures=1 errors=0 skipped=1\n  testsuite name=First installation [^\n]* tests=9 failures=0 errors=0 skipped=0\n.*\n  testsuite name=Unmet expectation <on purpose> & its report file=${tests}/unmet-expectation\\.json tests=3 failures=1 errors=0 skipped=1\n    testcase classname=kvhost\\.unmet-expectation name=1\\. click TAVROWS = \"true\" \\(Clicked_TavroWS\\)\n      system-out\n[^\n]*\n    testcase [^\n]* name=2\\. expects \"remove\" where the module writes \"install\"\n      failure type=unmet expectation message=property FEATURE\\[TavroWS\\]\\.actionState: expected \"remove\", actual \"install\"\n        text expected \"remove\"\\\\nactual   \"install\"\n.*    testcase [^\n]* name=3\\. never reached\n      skipped message=not reached: an earlier step failed\n$")

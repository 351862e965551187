# kvhost's tests: the shipped scenarios against the module, and kvhost's own
# behaviour as its users meet it. Every command runs from the source root, so
# the file names in messages are the ones written here.
include(GoogleTest)

add_executable(kvhost_tests
  ${CMAKE_CURRENT_LIST_DIR}/UnitTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScenarioTest.cpp
)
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

# kvhost_test(NAME ARGS... STATUS n [STDOUT regex] [NOT_STDOUT regex] [STDERR regex] [STDERR_LINES n]
#             [JSON path=value|...] [OUTPUT_FILE file] [TERMINAL] [PROGRAM target] [PROPERTIES ...])
function(kvhost_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "TERMINAL" "STATUS;STDOUT;NOT_STDOUT;STDERR;STDERR_LINES;JSON;OUTPUT_FILE;PROGRAM"
                        "ARGS;PROPERTIES")
  if(NOT T_PROGRAM)
    set(T_PROGRAM kvhost)
  endif()
  list(JOIN T_ARGS "|" args)
  set(defines "-DCOMMAND=${kvhost_emulator}$<TARGET_FILE:${T_PROGRAM}>|${args}" -DSTATUS=${T_STATUS})
  foreach(key STDOUT NOT_STDOUT STDERR STDERR_LINES JSON OUTPUT_FILE)
    if(DEFINED T_${key})
      list(APPEND defines "-D${key}=${T_${key}}")
    endif()
  endforeach()
  if(T_TERMINAL)
    list(APPEND defines -DTERMINAL=ON)
  endif()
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

# A scenario file that cannot be played: the same line in the trace and on
# standard error, counted as failed, exit status 2.
function(kvhost_scenario_error name file message)
  kvhost_test(error.${name} ARGS play ${file} STATUS 2 STDERR "^kvhost: ${message}" STDERR_LINES 1
              STDOUT "^== NOT PLAYED: ${message}[^\n]*\n\n0 passed, 1 failed\n$")
endfunction()

set(tests Tools/kvhost/tests)

# The shipped scenarios: what they expect is what the module does.
file(GLOB examples RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.json)
if(NOT examples)
  message(FATAL_ERROR "no scenarios in examples/")
endif()
foreach(example IN LISTS examples)
  get_filename_component(stem ${example} NAME_WE)
  kvhost_test(examples.${stem} ARGS play ${example} STATUS 0 STDOUT "\n== passed: [^\n]*\n\n1 passed, 0 failed\n$"
              STDERR_LINES 0)
endforeach()
foreach(scenario samples simulated-registry windows-version long-value)
  kvhost_test(scenario.${scenario} ARGS play ${tests}/${scenario}.json STATUS 0 STDOUT "\n== passed: " STDERR_LINES 0)
endforeach()
# All of them in one run, and the closing count.
kvhost_test(examples.together ARGS play ${examples} STATUS 0 STDERR_LINES 0 STDOUT "\n\n5 passed, 0 failed\n$")

# On the real computer there is no kiosk product and no Windows XP: the same
# scenarios fail there, so it is the simulated computer that the module saw.
kvhost_test(real_computer.registry ARGS --real-computer play ${tests}/simulated-registry.json STATUS 1
            STDOUT "registry +HKLM\\\\Software\\\\Kelvorin\\\\Products\\\\Tavro Kiosk: not found\n")
kvhost_test(real_computer.version ARGS --real-computer play ${tests}/windows-version.json STATUS 1
            STDOUT "UNMET +property XP\n +expected \"1\"\n +actual +null\n")

# The version the project has, and help for each command.
string(REPLACE "." "\\." kvhost_version_regex "${PROJECT_VERSION}")
kvhost_test(version ARGS --version STATUS 0 STDOUT "^kvhost ${kvhost_version_regex}\n$" STDERR_LINES 0)
kvhost_test(help.run ARGS run --help STATUS 0 STDOUT "^[^\n]*\nUsage: kvhost run \\[OPTIONS\\] \\[ACTION\\] \\[NAME=VALUE\\.\\.\\.\\]\n.*--installed PRODUCT" STDERR_LINES 0)

# list: the 23 actions, in order, each once; then every name a scenario can use.
set(actions
  ValidateTavroWS ValidateTavroKiosk ValidateTavroAdminTool ValidateClientFeatures ValidateAdminFeatures
  Clicked_CardReaders Clicked_ValidityNonSecure Clicked_ValiditySecure Clicked_ValiditySecure2 Clicked_Felica
  Clicked_SkarnTool Clicked_TavroWS Clicked_TavroKiosk Clicked_TavroAdminTool InitClientFeatures
  InitAdminFeatures ShowDriversModal ShowMaintDriversModal InitSummary InitMaintSummary
  KVSuiteExt_Validate KVSuiteExt_Evaluate ShowMessageBox)
list(JOIN actions " [^\n]*\n  " actions_regex)
kvhost_test(list.actions ARGS list actions STATUS 0 STDOUT "^Actions[^\n]*\n  ${actions_regex} [^\n]*\n$" STDERR_LINES 0)
kvhost_test(list.all ARGS list STATUS 0 STDERR_LINES 0 STDOUT
  "\n  ShowMessageBox [^\n]*\n\nProducts [^:]*HKEY_LOCAL_MACHINE\\\\Software\\\\WOW6432Node:\n<AND>\
\n  workstation  Software\\\\Kelvorin\\\\Products\\\\Tavro for AD Workstation\n  +Software\\\\WOW6432Node\\\\Kelvorin\\\\Products\\\\Tavro for AD Workstation\n<AND>\
\n  kiosk +Software\\\\Kelvorin\\\\Products\\\\Tavro Kiosk\n<AND>\
\n\nFeatures[^\n]*\n[^\n]*\n[^\n]*\n  TavroWS +client TAVROWS +Clicked_TavroWS\n +FEATURE\\[TavroWS\\]\\.actionState, FEATURE\\[TavroWS\\]\\.installState\n<AND>\
\n  CardReadersXP +client CARDREADERSXP +\\(no click handler\\)\n<AND>\
\n\nLanguages[^\n]*\n[^\n]*\n[^\n]*\n  en-US  0x0409  English \\(United States\\)\n<AND>\
\n  de-AT  0x0C07  German \\(Austria\\) +texts in German\n<AND>\
\n  ru     0x0019  Russian +texts in English \\(United States\\)\n<AND>\
\n\nWindows versions[^\n]*\n  2000    5\\.0\\.2195    Windows 2000\n  xp      5\\.1\\.2600    Windows XP\n<AND>\
\n  11      10\\.0\\.22631  Windows 11\n$")
kvhost_test(list.json ARGS list --json products features languages windows STATUS 0 STDERR_LINES 0
  JSON "format=1|products/0/id=workstation|products/1/key=HKEY_LOCAL_MACHINE\\Software\\Kelvorin\\Products\\Tavro Kiosk|products/1/key32On64=HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Kelvorin\\Products\\Tavro Kiosk|features/3/id=CardReadersXP|features/3/click=null|features/9/checkbox=SKARNTOOL|features/9/installState=FEATURE[SkarnTool].installState|languages/0/name=en-US|languages/0/inTable=ON|languages/10/inTable=OFF|windows/1/name=xp|windows/1/minor=1")
kvhost_error(list_section "unknown section \"drivers\" \\(actions, products, features, languages or windows\\)\n" list drivers)

# run: every host call in the order it happened, the result, then what changed.
kvhost_test(run.trace ARGS run Clicked_TavroWS TAVROWS=true FEATURE[TavroWS].installState=0 STATUS 0 STDERR_LINES 0
  STDOUT "\n +read +TAVROWS = \"true\"\n +log +\"TAVROWS = 'true'\"\n +read +FEATURE\\[TavroWS\\]\\.installState = \"0\"\n +read +TAVROKIOSK \\(not set\\)\n +registry +HKLM\\\\Software\\\\Kelvorin\\\\Products\\\\Tavro Kiosk: not found\n +write +FEATURE\\[TavroWS\\]\\.actionState = \"install\"\n +result +S_OK\n +changed +FEATURE\\[TavroWS\\]\\.actionState: \\(not set\\) -> \"install\"\n$")
kvhost_test(run.json ARGS run --json InitSummary FEATURE[TavroWS].actionState=install FEATURE[Felica].actionState=install
  --language de-AT --installed kiosk STATUS 0 STDERR_LINES 0
  JSON "format=1|result=S_OK|computer/real=OFF|computer/products/kiosk=installed|computer/products/server=absent|computer/windows/major=10|computer/language/id=0x0C07|computer/language/name=de-AT|computer/language/texts=de|events/0/type=read|events/0/name=FEATURE[TavroWS].actionState|events/0/value=install|events/8/type=write|events/8/value=Tavro Halvane Workstation\n\nFelica Driver\n\n|changed/0/name=KVInstallSummary")
kvhost_test(run.null_host ARGS run InitSummary --null-host STATUS 0 STDOUT "\n +computer [^\n]*\n +result +E_POINTER\n +changed +nothing\n$")
kvhost_test(run.without_host_api ARGS run InitSummary --refuse HostApi STATUS 0 STDOUT "\n +computer [^\n]*\n +result +E_INVALIDARG\n +changed +nothing\n$")
kvhost_test(run.without_host_api_basic ARGS run KVSuiteExt_Validate --refuse HostApiBasic STATUS 0 STDOUT "\n +result +E_INVALIDARG\n")
kvhost_test(run.dialog ARGS run ShowMaintDriversModal STATUS 0 STDOUT "\n +dialog +\"KVMaintDrivers\", answered OK\n +result +S_OK\n")
kvhost_test(run.access_denied ARGS run InitAdminFeatures --access-denied admin-tools --installed server STATUS 0
  STDOUT "Tavro Administration Tools: access denied\n.*Tavro for AD Workstation: not found\n.*Tavro for Active Directory Server: found\n +log +\"Tavro Server is installed\"\n +write +FEATURE\\[TavroAdminTool\\]\\.actionState = \"install\"\n")

# The message boxes in the language asked for, by name or id, printed as UTF-8.
# A specific language reads its primary language's texts, one the table lacks
# English, as the Windows resource loader finds them.
foreach(case
    "fr|workstation|Clicked_TavroKiosk|TAVROKIOSK|Tavro Halvane Workstation est déjà installé\\."
    "0x0007|workstation|Clicked_TavroKiosk|TAVROKIOSK|Tavro Halvane Workstation bereits installiert ist\\."
    "0x0407|workstation|Clicked_TavroKiosk|TAVROKIOSK|Tavro Halvane Workstation bereits installiert ist\\."
    "0x0c07|workstation|Clicked_TavroKiosk|TAVROKIOSK|Tavro Halvane Workstation bereits installiert ist\\."
    "de-AT|workstation|Clicked_TavroKiosk|TAVROKIOSK|Tavro Halvane Workstation bereits installiert ist\\."
    "fr-CA|workstation|Clicked_TavroKiosk|TAVROKIOSK|Tavro Halvane Workstation est déjà installé\\."
    "ru|kiosk|Clicked_TavroWS|TAVROWS|Tavro Halvane Kiosk is already installed\\."
    "0x0419|kiosk|Clicked_TavroWS|TAVROWS|Tavro Halvane Kiosk is already installed\\."
    "en-GB|kiosk|Clicked_TavroWS|TAVROWS|Tavro Halvane Kiosk is already installed\\."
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
kvhost_test(run.language_described ARGS run InitMaintSummary --language 0x0C07 STATUS 0
  STDOUT "\n +computer no product installed, Windows 10 \\(NT 10\\.0\\.19045\\), German \\(Austria\\) \\(de-AT, 0x0C07\\), texts in German\n")
# Without --language the simulated computer speaks English, whatever the machine's locale.
kvhost_test(run.language_default ARGS run Clicked_TavroWS TAVROWS=true --installed kiosk STATUS 0
  STDOUT "\n +\"Tavro Halvane Kiosk is already installed\\. " PROPERTIES ENVIRONMENT LC_ALL=de_DE.UTF-8)

# Bad input: one line that says where.
kvhost_scenario_error(malformed_scenario ${tests}/malformed.json "${tests}/malformed\\.json:5:22: syntax error while parsing array - unexpected string literal")
kvhost_scenario_error(unreadable_scenario ${tests}/absent.json "${tests}/absent\\.json: cannot be read")
kvhost_error(unknown_action "unknown action \"Clicked_Nobody\" " run Clicked_Nobody)
kvhost_scenario_error(unknown_action_in_scenario ${tests}/unknown-action.json "${tests}/unknown-action\\.json:3:29: step 2: steps\\[1\\]\\.action: unknown action \"Clicked_Nobody\" ")
kvhost_error(unknown_language "unknown language \"xx\" \\(a name such as de, de-AT or zh-TW, or a language id such as 0x0C07; " run InitMaintSummary --language xx)
kvhost_scenario_error(unknown_language_in_scenario ${tests}/unknown-language.json "${tests}/unknown-language\\.json:3:16: computer\\.language: unknown language \"tlh\" ")
kvhost_error(missing_module "cannot load the module nowhere/KVSuiteExt-missing: no such file\n" --module nowhere/KVSuiteExt-missing list)
if(WIN32)
  set(not_a_module "it is not a Windows program \\(the module is the 32-bit KVSuiteExt\\.dll\\)")
else()
  set(not_a_module "it is not a shared object \\(the native module is KVSuiteExt\\.so\\)")
endif()
kvhost_error(not_a_module "cannot load the module ${tests}/not-a-module\\.dll: ${not_a_module}\n"
             --module ${tests}/not-a-module.dll list)
kvhost_error(unknown_product "unknown product \"kioskk\" \\(one of workstation, kiosk, server, admin-tools\\)\n" run Clicked_TavroWS --installed kioskk)
kvhost_error(product_given_twice "the product kiosk is given twice: --installed kiosk and --access-denied Tavro Kiosk\n"
             run Clicked_TavroWS --installed kiosk --access-denied "Tavro Kiosk")
kvhost_error(unknown_windows "unknown Windows version \"vista2\" " run InitClientFeatures --windows vista2)
kvhost_error(unknown_option "unknown option --verbose \\(kvhost list --help shows its options\\)\n" list --verbose)
kvhost_error(unknown_short_option "unknown option -v \\(kvhost list --help shows its options\\)\n" list -v)
kvhost_error(no_command "no command: list, run or play ")
kvhost_error(option_of_another_command "--junit is not an option of run " run InitSummary --junit report.xml)
kvhost_error(real_and_simulated "--language describes the simulated computer" --real-computer run InitSummary --language de)
kvhost_error(property_without_value "expected a property as NAME=VALUE, not \"TAVROWS\"\n" run Clicked_TavroWS TAVROWS)

# A write that fails is an error, not a quiet success.
kvhost_test(full_disk.list ARGS list OUTPUT_FILE /dev/full STATUS 2 STDERR_LINES 1
  STDERR "^kvhost: cannot write to standard output: No space left on device\n$")
kvhost_test(full_disk.play ARGS play examples/first-installation.json OUTPUT_FILE /dev/full STATUS 2
  STDERR_LINES 1 STDERR "^kvhost: cannot write to standard output: No space left on device\n$")

# Many scenarios in one run: a file that cannot be played is reported and
# counted, the others still play, and the run ends with exit status 2.
kvhost_test(many.malformed_among_good ARGS play examples/first-installation.json ${tests}/malformed.json ${tests}/unknown-action.json examples/admin-tools.json
  STATUS 2 STDERR_LINES 2
  STDOUT "\n== passed: First installation[^\n]*\n\n== NOT PLAYED: ${tests}/malformed\\.json:5:22: [^\n]*\n\n== NOT PLAYED: ${tests}/unknown-action\\.json:3:29: [^\n]*\n\n== examples/admin-tools\\.json: [^\n]*\n.*\n== passed: [^\n]*\n\n2 passed, 2 failed\n$"
  STDERR "^kvhost: ${tests}/malformed\\.json:5:22: syntax error [^\n]*\nkvhost: ${tests}/unknown-action\\.json:3:29: step 2: [^\n]*\n$")
# --quiet: the failures and the count, nothing of what passed.
kvhost_test(many.quiet ARGS play --quiet examples/first-installation.json ${tests}/unmet-expectation.json examples/maintenance.json
  STATUS 1 STDERR_LINES 1
  STDOUT "^== ${tests}/unmet-expectation\\.json: [^\n]*\n   computer [^\n]*\n   start [^\n]*\n-- 2\\. expects [^\n]*\n.*   UNMET    property FEATURE\\[TavroWS\\]\\.actionState\n.*\n== FAILED: [^\n]*\n\n2 passed, 1 failed\n$"
  NOT_STDOUT "First installation|Maintenance|-- 1\\. ")

# An unmet expectation: exit status 1, the step and expected beside actual;
# the scenario stops there, the next one still plays.
kvhost_test(unmet.trace ARGS play ${tests}/unmet-expectation.json STATUS 1 STDERR_LINES 1
  STDOUT "\n +UNMET +property FEATURE\\[TavroWS\\]\\.actionState\n +expected \"remove\"\n +actual +\"install\"\n-- properties changed by the scenario\n.*\n== FAILED: [^\n]*, at step 2\\. expects \"remove\" where the module writes \"install\"\n\n0 passed, 1 failed\n$"
  STDERR "^kvhost: ${tests}/unmet-expectation\\.json:13:62: step 2\\. expects \"remove\" where the module writes \"install\": property FEATURE\\[TavroWS\\]\\.actionState: expected \"remove\", actual \"install\"\n$")
kvhost_test(unmet.json ARGS play --json ${tests}/unmet-expectation.json examples/admin-tools.json ${tests}/malformed.json STATUS 2 STDERR_LINES 3
  JSON "format=1|passed=OFF|counts/passed=1|counts/failed=2|scenarios/0/passed=OFF|scenarios/0/computer/real=OFF|scenarios/0/computer/language/name=en-US|scenarios/0/computer/windows/build=19045|scenarios/0/steps/0/index=1|scenarios/0/steps/0/unmet=null|scenarios/0/steps/1/index=2|scenarios/0/steps/1/place=steps[1]|scenarios/0/steps/1/unmet/what=property FEATURE[TavroWS].actionState|scenarios/0/steps/1/unmet/place=steps[1].expect.properties[\"FEATURE[TavroWS].actionState\"]|scenarios/0/steps/1/unmet/where=${tests}/unmet-expectation.json:13:62|scenarios/0/steps/1/unmet/expected=remove|scenarios/0/steps/1/unmet/actual=install|scenarios/0/steps/2/played=OFF|scenarios/1/passed=ON|scenarios/1/computer/products/workstation=absent|scenarios/1/steps/4/computer/products/workstation=installed|scenarios/1/steps/4/computer/products/admin-tools=installed|scenarios/1/steps/5/computer=(none)|scenarios/2/passed=OFF|scenarios/2/file=${tests}/malformed.json|scenarios/2/name=null"
  STDERR "\nkvhost: ${tests}/malformed\\.json:5:22: syntax error while parsing array - unexpected string literal. expected '.'\nkvhost: 1 passed, 2 failed\n$")

# The JUnit report: well-formed, one suite per scenario, one case per step,
# the file's relative path as the class, times, and a case in error for a
# file that could not be played.
set(junit ${CMAKE_CURRENT_BINARY_DIR}/kvhost-junit.xml)
kvhost_test(junit.write ARGS play --junit ${junit} examples/first-installation.json ${tests}/unmet-expectation.json ${tests}/malformed.json
  STATUS 2 PROPERTIES FIXTURES_SETUP kvhost_junit)
kvhost_test(junit.well_formed PROGRAM kvhost_xmlcheck ARGS ${junit} STATUS 0 PROPERTIES FIXTURES_REQUIRED kvhost_junit
  STDOUT "^testsuites name=kvhost tests=13 failures=1 errors=1 skipped=1 time=[0-9]+\\.[0-9]+\n  testsuite name=First installation [^\n]* tests=9 failures=0 errors=0 skipped=0 time=[0-9]+\\.[0-9]+\n    testcase classname=examples/first-installation\\.json name=1\\. Client features, set-up: InitClientFeatures time=[0-9]+\\.[0-9]+\n.*\n  testsuite name=Unmet expectation <on purpose> & its report file=${tests}/unmet-expectation\\.json tests=3 failures=1 errors=0 skipped=1 time=[0-9.]+\n    testcase classname=${tests}/unmet-expectation\\.json name=1\\. click TAVROWS = \"true\" \\(Clicked_TavroWS\\) time=[0-9.]+\n      system-out\n[^\n]*\n    testcase [^\n]* name=2\\. expects \"remove\" where the module writes \"install\" time=[0-9.]+\n      failure type=unmet expectation message=property FEATURE\\[TavroWS\\]\\.actionState: expected \"remove\", actual \"install\"\n        text expected \"remove\"\\\\nactual   \"install\"\n.*    testcase [^\n]* name=3\\. never reached time=0\\.000000\n      skipped message=not reached: an earlier step failed\n  testsuite name=${tests}/malformed\\.json file=${tests}/malformed\\.json tests=1 failures=0 errors=1 skipped=0 time=0\\.000000\n    testcase classname=${tests}/malformed\\.json name=the scenario file time=0\\.000000\n      error type=scenario not played message=${tests}/malformed\\.json:5:22: syntax error [^\n]*\n$")
# --junit - writes the report alone to standard output; the count goes to standard error.
kvhost_test(junit.standard_output ARGS play --junit - examples/kiosk-beside-workstation.json STATUS 0 STDERR_LINES 1
  STDOUT "^<\\?xml version=\"1\\.0\" encoding=\"UTF-8\"\\?>\n<testsuites name=\"kvhost\" tests=\"6\" failures=\"0\" errors=\"0\" skipped=\"0\" time=\"[0-9.]+\">\n.*</testsuites>\n$"
  STDERR "^kvhost: 1 passed, 0 failed\n$")

# Control characters from a scenario never reach a terminal as they are.
kvhost_test(control_characters ARGS play ${tests}/control-characters.json STATUS 0 STDERR_LINES 0
  STDOUT "^== ${tests}/control-characters\\.json: Control characters \\\\u001b.31min every field\\\\u0007 on purpose\n.*\n   start    ESCAPE\\\\u001b.2J = \"\\\\u001b.0.title\\\\u0007\"\n   start    C1\\\\u009b = \"DEL\\\\u007f\"\n-- 1\\. a step named \\\\u001b.1mloudly\\\\u001b.0m\n   user     TAB\\\\tNAME = \"line\\\\nfeed\"\n"
  NOT_STDOUT "<CONTROL>")
# Colour: asked for, on a terminal, and never under NO_COLOR or into a pipe.
kvhost_test(colour.always ARGS play --color always examples/kiosk-beside-workstation.json STATUS 0
  STDOUT "\n<ESC>.32m== passed: No kiosk beside an installed workstation<ESC>.0m\n\n<ESC>.32m1 passed, 0 failed<ESC>.0m\n$")
kvhost_test(colour.pipe ARGS play examples/kiosk-beside-workstation.json STATUS 0 NOT_STDOUT "<ESC>")
if(NOT WIN32)
  kvhost_test(colour.terminal TERMINAL ARGS play examples/kiosk-beside-workstation.json STATUS 0
    STDOUT "\n<ESC>.32m== passed: No kiosk")
  kvhost_test(colour.no_color TERMINAL ARGS play examples/kiosk-beside-workstation.json STATUS 0
    STDOUT "\n== passed: No kiosk" NOT_STDOUT "<ESC>" PROPERTIES ENVIRONMENT NO_COLOR=1)
endif()

# Expectations from what happened: recorded, then played, then stable.
add_test(NAME kvhost.record
         COMMAND ${CMAKE_COMMAND} "-DCOMMAND=${kvhost_emulator}$<TARGET_FILE:kvhost>" -DSOURCE=${tests}/record-me.json
                 -DWORK=${CMAKE_CURRENT_BINARY_DIR}/recorded
                 "-DRECORDED=\"caption\": \"Kelvorin client\",|\"text\": \"Tavro Halvane Kiosk ist bereits installiert\\. |\"style\": 48|\"dialogs\": .\"KVDrivers\".|\"verdict\": true|\"expect\": {\"properties\": {\"FELICA\": \"true\"}}|\"FEATURE.Felica.\\.installState\": \"0\",[ \n]+\"FEATURE.Felica.\\.actionState\": \"install\"|Felica Driver \\(Install\\)"
                 -P ${CMAKE_CURRENT_LIST_DIR}/Record.cmake
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
if(WIN32)
  set_property(TEST kvhost.record APPEND PROPERTY FIXTURES_REQUIRED wine)
endif()

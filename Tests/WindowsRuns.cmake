# The Windows tests once more in other languages and on other Windows
# versions. Wine takes the language from the locale a program starts in, and
# the version from the program's own AppDefaults key, so each version runs
# from a copy of the tests under its own name. Windows takes the language
# from the thread's preferred UI languages, which the tests' main sets from
# KV_UI_LANGUAGE, and the version from a compatibility layer
# (__COMPAT_LAYER): each run is also written to bin/windows-runs.tsv, which
# the Windows CI job (ci/windows) plays on a Windows runner. The native tree
# takes the pseudo-locale's run alone.

# Each run repeats whole suites, named here; the run fails if one of them
# selects no test (a renamed suite must be renamed here too).
function(kv_suite_filter suites out_filter out_list)
  list(TRANSFORM suites APPEND ".*" OUTPUT_VARIABLE patterns)
  string(REPLACE ";" ":" filter "${patterns}")
  string(REPLACE ";" ":" joined "${suites}")
  set(${out_filter} "${filter}" PARENT_SCOPE)
  set(${out_list} "${joined}" PARENT_SCOPE)
endfunction()

# The suites whose outcome depends on the user's interface language, in each
# test program.
kv_suite_filter("LocalizedMaintenanceSummary;Summaries/MaintenanceSummary;ClickRule/EditionClick;ClickRule/AdminClick;ValidationRule/EditionValidation;ValidationRule/AdminValidation"
                KV_LANGUAGE_FILTER_KVSuiteExtTests KV_LANGUAGE_SUITES_KVSuiteExtTests)
kv_suite_filter("WarningTest" KV_LANGUAGE_FILTER_KVSuiteExtUnitTests KV_LANGUAGE_SUITES_KVSuiteExtUnitTests)
# The language-sensitive suites once more in the pseudo-locale, in the test
# build of the module that carries it: every text they see shown must be the
# pseudo-locale's, none the English of the table. Natively, where a test may
# choose the language.
if(NOT WIN32 AND TARGET KVSuiteExtPseudo)
  add_test(NAME texts.pseudo-locale.KVSuiteExtTests
           COMMAND $<TARGET_FILE:KVSuiteExtTests> --gtest_filter=${KV_LANGUAGE_FILTER_KVSuiteExtTests})
  set_tests_properties(texts.pseudo-locale.KVSuiteExtTests PROPERTIES
    ENVIRONMENT "KV_MODULE_FILE=KVSuiteExt-pseudo.so;KV_EXPECT_LANGUAGE=0501;KV_RUN_SUITES=${KV_LANGUAGE_SUITES_KVSuiteExtTests}")
  add_dependencies(KVSuiteExtTests KVSuiteExtPseudo)
endif()
if(NOT WIN32)
  return()
endif()

# The locale each language of the string table (KV_TEXT_LANGUAGES, from its PO
# files) runs in; the source language is the main run's. Portuguese runs in
# Brazil's, whose texts fall back to Portuguese.
set(KV_LANGUAGE_LOCALES
  "de=de_DE.UTF-8" "es=es_ES.UTF-8" "fr=fr_FR.UTF-8" "it=it_IT.UTF-8" "ja=ja_JP.UTF-8"
  "ko=ko_KR.UTF-8" "pt=pt_BR.UTF-8" "zh-TW=zh_TW.UTF-8" "zh-CN=zh_CN.UTF-8")
set(KV_LANGUAGES)
foreach(text_language IN LISTS KV_TEXT_LANGUAGES)
  string(REPLACE "=" ";" pair "${text_language}")
  list(GET pair 0 tag)
  list(GET pair 1 id)
  if(tag STREQUAL KV_TEXT_SOURCE_LANGUAGE)
    continue()
  endif()
  set(found ${KV_LANGUAGE_LOCALES})
  list(FILTER found INCLUDE REGEX "^${tag}=")
  if(NOT found)
    message(FATAL_ERROR "Tests/WindowsRuns.cmake: the string table's language ${tag} has no locale to run in "
                        "(KV_LANGUAGE_LOCALES)")
  endif()
  string(REPLACE "${tag}=" "" locale "${found}")
  list(APPEND KV_LANGUAGES "${locale}=${id}")
endforeach()
# Locales of a language the table lacks, with the language whose texts the
# run expects. Chinese as written in Hong Kong and Singapore has no table of
# its own: Wine falls back to English, the source language; Windows falls
# back to Traditional and Simplified Chinese (its language fallback list),
# which KV_WINDOWS_FALLBACKS gives the Windows job.
string(REGEX MATCH "(^|;)${KV_TEXT_SOURCE_LANGUAGE}=([0-9A-F]+)" _ "${KV_TEXT_LANGUAGES}")
list(APPEND KV_LANGUAGES "zh_HK.UTF-8=${CMAKE_MATCH_2}" "zh_SG.UTF-8=${CMAKE_MATCH_2}")
set(KV_WINDOWS_FALLBACKS "zh_HK.UTF-8=0404" "zh_SG.UTF-8=0804")

# The runs as the Windows job reads them, one a line: its name, the program,
# its arguments, the compatibility layer (or "-") and its environment.
set(KV_WINDOWS_RUNS "")
foreach(entry IN LISTS KV_LANGUAGES)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 locale)
  list(GET pair 1 language)
  set(windows_language ${language})
  foreach(fallback IN LISTS KV_WINDOWS_FALLBACKS)
    if(fallback MATCHES "^${locale}=(.*)$")
      set(windows_language ${CMAKE_MATCH_1})
    endif()
  endforeach()
  # The locale's name as Windows writes it: de_DE.UTF-8 is de-DE.
  string(REGEX REPLACE "[.@].*$" "" ui_language "${locale}")
  string(REPLACE "_" "-" ui_language "${ui_language}")
  foreach(program KVSuiteExtTests KVSuiteExtUnitTests)
    set(filter --gtest_filter=${KV_LANGUAGE_FILTER_${program}})
    set(environment "KV_UI_LANGUAGE=${ui_language};KV_RUN_SUITES=${KV_LANGUAGE_SUITES_${program}}")
    add_test(NAME language.${locale}.${program} COMMAND ${KV_WINE_COMMAND} $<TARGET_FILE:${program}> ${filter})
    set_tests_properties(language.${locale}.${program} PROPERTIES
      ENVIRONMENT "LC_ALL=${locale};KV_EXPECT_LANGUAGE=${language};${environment}"
      FIXTURES_REQUIRED wine RESOURCE_LOCK wine-registry)
    string(APPEND KV_WINDOWS_RUNS
           "language.${locale}.${program}\t$<TARGET_FILE_NAME:${program}>\t${filter}\t-\t"
           "KV_EXPECT_LANGUAGE=${windows_language};${environment}\n")
  endforeach()
endforeach()

# The suites whose outcome depends on the Windows version the module finds.
kv_suite_filter("ClientPage;FirstInstallation;ValidationRule/TickInstalled;WindowsVersionOfTheRun/AllocationSweep;Platform/PlatformBehaviour"
                KV_VERSION_FILTER KV_VERSION_SUITES)
# GetVersionExW tells a program without a compatibility manifest that
# Windows 10 is 6.2, as Windows itself does. On Windows each older version
# comes from the compatibility layer of that name ("-": none).
set(KV_VERSIONS "winxp=5.1=WINXPSP3" "win2k=5.0=WIN2000" "win2003=5.2=WINSRV03SP1" "win10=6.2=-")
set(KV_VERSION_NAMES)
foreach(entry IN LISTS KV_VERSIONS)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 version)
  list(GET pair 2 layer)
  list(APPEND KV_VERSION_NAMES ${name})
  set(copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/KVSuiteExtTests-${name}.exe)
  add_custom_command(TARGET KVSuiteExtTests POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:KVSuiteExtTests> ${copy})
  add_test(NAME windows-version.${name} COMMAND ${KV_WINE_COMMAND} ${copy} --gtest_filter=${KV_VERSION_FILTER})
  set_tests_properties(windows-version.${name} PROPERTIES
    ENVIRONMENT "LC_ALL=en_US.UTF-8;KV_EXPECT_WINDOWS=${version};KV_RUN_SUITES=${KV_VERSION_SUITES}"
    FIXTURES_REQUIRED "wine;wine-versions" RESOURCE_LOCK wine-registry)
  string(APPEND KV_WINDOWS_RUNS
         "windows-version.${name}\tKVSuiteExtTests-${name}.exe\t--gtest_filter=${KV_VERSION_FILTER}\t${layer}\t"
         "KV_UI_LANGUAGE=en-US;KV_EXPECT_WINDOWS=${version};KV_RUN_SUITES=${KV_VERSION_SUITES}\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/windows-runs.tsv CONTENT "${KV_WINDOWS_RUNS}")
# Gives each copy its version once the wine server is up.
add_test(NAME wine.versions
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/wine-server.sh versions ${KV_WINEPREFIX} ${KV_VERSION_NAMES})
set_tests_properties(wine.versions PROPERTIES FIXTURES_REQUIRED wine FIXTURES_SETUP wine-versions)

# The fuzzer's inputs replayed against the real DLL under Wine, with the
# fuzzer's rules and an oracle of the platform's comparison: the seed corpus
# in every test run; any other corpus by hand:
#   wine build/windows-x86/bin/KVSuiteExtReplay.exe build/fuzz/corpus
file(GLOB KV_FUZZED_DATA_PROVIDER_DIRS /usr/lib/llvm-*/lib/clang/*/include)
find_path(KV_FUZZED_DATA_PROVIDER_DIR fuzzer/FuzzedDataProvider.h PATHS ${KV_FUZZED_DATA_PROVIDER_DIRS}
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH DOC "The directory of clang's fuzzer/FuzzedDataProvider.h")
if(NOT KV_FUZZED_DATA_PROVIDER_DIR)
  message(FATAL_ERROR "The replay of the fuzzer's inputs needs clang's fuzzer/FuzzedDataProvider.h (Debian: libclang-rt-14-dev)")
endif()
add_executable(KVSuiteExtReplay
  ${CMAKE_CURRENT_LIST_DIR}/Replay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ActionFuzzer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Comparison.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FuzzHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FuzzPlatformWindows.cpp
  ${PROJECT_SOURCE_DIR}/Tests/Support/TestPlatformWindows.cpp)
target_include_directories(KVSuiteExtReplay PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/Tests
                                                   ${PROJECT_SOURCE_DIR}/Source/Platform/Native/facts)
# That header alone: clang's other headers there are not for this compiler.
set(KV_FUZZED_DATA_PROVIDER_COPY ${CMAKE_CURRENT_BINARY_DIR}/fuzzed-data-provider)
configure_file(${KV_FUZZED_DATA_PROVIDER_DIR}/fuzzer/FuzzedDataProvider.h
               ${KV_FUZZED_DATA_PROVIDER_COPY}/fuzzer/FuzzedDataProvider.h COPYONLY)
target_include_directories(KVSuiteExtReplay SYSTEM PRIVATE ${KV_FUZZED_DATA_PROVIDER_COPY})
target_link_libraries(KVSuiteExtReplay PRIVATE SetupHostSim ImportPatch kvtexts kv_warnings)
target_link_options(KVSuiteExtReplay PRIVATE -static)
add_dependencies(KVSuiteExtReplay KVSuiteExt)
add_test(NAME fuzz.replay-seed-corpus
         COMMAND ${KV_WINE_COMMAND} $<TARGET_FILE:KVSuiteExtReplay> ${CMAKE_CURRENT_LIST_DIR}/corpus)
set_tests_properties(fuzz.replay-seed-corpus PROPERTIES
  PASS_REGULAR_EXPRESSION "no rule broken" FAIL_REGULAR_EXPRESSION "KVSuiteExt fuzz:" FIXTURES_REQUIRED wine
  RESOURCE_LOCK wine-registry)

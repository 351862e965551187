# The hardening of the shipped binaries, checked on every build by
# scripts/check-hardening.py, and the guards seen at work under Wine.
find_program(KV_HARDENING_PYTHON python3 HINTS /usr/bin NO_DEFAULT_PATH DOC "Python 3 with Debian's python3-pefile")
execute_process(COMMAND ${KV_HARDENING_PYTHON} -c "import pefile" RESULT_VARIABLE kv_no_pefile OUTPUT_QUIET ERROR_QUIET)
if(NOT KV_HARDENING_PYTHON OR kv_no_pefile)
  message(FATAL_ERROR "The hardening checks need python3 with pefile (Debian: python3-pefile), or KV_BUILD_TESTS=OFF")
endif()

set(kv_check_hardening ${KV_HARDENING_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/check-hardening.py)
set(kv_expect_broken sh ${CMAKE_CURRENT_SOURCE_DIR}/Hardening/expect-broken.sh)
set(kv_bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
# Neither the source tree's path nor this build's may appear in a shipped file.
add_test(NAME hardening.shipped-binaries
         COMMAND ${kv_expect_broken} "" ${kv_check_hardening} --module ${kv_bin}/KVSuiteExt.dll
                 --program $<TARGET_FILE:kvhost> --forbid ${PROJECT_SOURCE_DIR} --forbid ${PROJECT_BINARY_DIR})

# The control-flow guard's table lists exactly the fixture's address-taken
# functions: its exports, its entry point, the two functions in its table of
# operations and the check function that the check pointer holds. The
# function it only calls directly is not among them.
set(kv_guard_rules aslr,nx,sections,stack-cookies,no-seh,control-flow-guard,guard-table,guarded-calls)
add_test(NAME hardening.guard-fixture
         COMMAND ${kv_expect_broken} "" ${kv_check_hardening} --rules ${kv_guard_rules}
                 --module ${kv_bin}/GuardFixture.dll --guard-table _Apply _Overflow _StackGuard _FixtureMain@12
                 _Doubled _Negated @CheckIndirectCallTarget@4)
# What the check reports when the hardening is missing: every rule of the
# guards broken by a DLL built without them, and the unchecked indirect call
# of one whose code was compiled without the checks (the linker still lists
# the right functions, read from the code's relocations).
add_test(NAME hardening.finds-unguarded-fixture
         COMMAND ${kv_expect_broken} "stack-cookies no-seh control-flow-guard guard-table guarded-calls"
                 ${kv_check_hardening} --rules ${kv_guard_rules} --module ${kv_bin}/UnguardedFixture.dll)
add_test(NAME hardening.finds-unchecked-call
         COMMAND ${kv_expect_broken} "guarded-calls"
                 ${kv_check_hardening} --rules ${kv_guard_rules} --module ${kv_bin}/UncheckedFixture.dll
                 --guard-table _Apply _Overflow _StackGuard _FixtureMain@12 _Doubled _Negated @CheckIndirectCallTarget@4)

# Certificates out of their time, or another key's, are refused by the signing and the release; a valid
# self-signed one without a time stamp signs with a warning for each; the hardening check tells a signature
# made after its certificate expired.
add_test(NAME hardening.signing-certificates
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/Hardening/check-certificates.sh ${kv_bin}/KVSuiteExt.dll)

# The control-flow guard's probe is marked for the guard, with its table and
# its checked calls (the C runtime's own calls are not: --rules leaves them).
add_test(NAME hardening.guard-call-probe
         COMMAND ${kv_expect_broken} "" ${kv_check_hardening} --rules aslr,nx,control-flow-guard
                 --module ${kv_bin}/GuardCallProbe.exe)

add_executable(GuardProbe Hardening/GuardProbe.cpp)
target_link_libraries(GuardProbe PRIVATE SetupHostSim ImportPatch kv_warnings)
target_link_options(GuardProbe PRIVATE -static)
add_dependencies(GuardProbe KVSuiteExt)
target_sources(KVSuiteExtTests PRIVATE Hardening/GuardTest.cpp Hardening/ProbeRun.cpp)
add_dependencies(KVSuiteExtTests GuardProbe)
target_sources(KVSuiteExtUnitTests PRIVATE Hardening/StackGuardSeedTest.cpp)

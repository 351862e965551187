# The simulator's own tests: the tables and their traps, text conversion,
# feature names, the list of actions and the loader. They load the module
# next to them, as its callers do.
include(GoogleTest)

add_executable(SetupHostSimTests
  ${CMAKE_CURRENT_LIST_DIR}/ActionsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextTest.cpp
)
target_link_libraries(SetupHostSimTests PRIVATE kv_warnings)
target_link_libraries(SetupHostSimTests PRIVATE SetupHostSim GTest::gtest_main)
add_dependencies(SetupHostSimTests KVSuiteExt)
if(WIN32)
  target_link_options(SetupHostSimTests PRIVATE -static)
  set(sim_test_fixture FIXTURES_REQUIRED wine)
else()
  set(sim_test_fixture)
endif()
gtest_discover_tests(SetupHostSimTests TEST_PREFIX sim. DISCOVERY_TIMEOUT 120 PROPERTIES ${sim_test_fixture})

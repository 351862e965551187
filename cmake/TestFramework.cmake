# GoogleTest for the test programs (GTest::gtest): the native trees link
# Debian's prebuilt library (libgtest-dev); a cross build compiles Debian's
# sources (googletest) for its target. Read before the sources are added:
# Ninja starts the compiles that are ready in the order they are declared,
# and GoogleTest's one source is the longest of the Windows tree, which
# every test program waits for.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest CONFIG)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "The tests need GoogleTest (Debian: libgtest-dev), or KV_BUILD_TESTS=OFF")
  endif()
else()
  include(FetchContent)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  find_path(KV_GOOGLETEST_SOURCE_DIR googletest/src/gtest-all.cc PATH_SUFFIXES src/googletest
            NO_CMAKE_FIND_ROOT_PATH DOC "GoogleTest's source tree (Debian: googletest)")
  if(NOT KV_GOOGLETEST_SOURCE_DIR)
    message(FATAL_ERROR "The tests need GoogleTest's sources: set KV_GOOGLETEST_SOURCE_DIR, or KV_BUILD_TESTS=OFF")
  endif()
  FetchContent_Declare(googletest SOURCE_DIR ${KV_GOOGLETEST_SOURCE_DIR})
  FetchContent_MakeAvailable(googletest)
endif()

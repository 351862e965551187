# CMake generated Testfile for 
# Source directory: /work/main/Tests
# Build directory: /work/main/build/native/Tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/main/build/native/Tests/KVSuiteExtTests[1]_include.cmake")
subdirs("../_deps/googletest-build")

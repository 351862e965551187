# Distributed under the OSI-approved BSD 3-Clause License.  See accompanying
# file Copyright.txt or https://cmake.org/licensing for details.

cmake_minimum_required(VERSION 3.5)

file(MAKE_DIRECTORY
  "/usr/src/googletest"
  "/work/main/build/native/_deps/googletest-build"
  "/work/main/build/native/_deps/googletest-subbuild/googletest-populate-prefix"
  "/work/main/build/native/_deps/googletest-subbuild/googletest-populate-prefix/tmp"
  "/work/main/build/native/_deps/googletest-subbuild/googletest-populate-prefix/src/googletest-populate-stamp"
  "/work/main/build/native/_deps/googletest-subbuild/googletest-populate-prefix/src"
  "/work/main/build/native/_deps/googletest-subbuild/googletest-populate-prefix/src/googletest-populate-stamp"
)

set(configSubDirs )
foreach(subDir IN LISTS configSubDirs)
    file(MAKE_DIRECTORY "/work/main/build/native/_deps/googletest-subbuild/googletest-populate-prefix/src/googletest-populate-stamp/${subDir}")
endforeach()
if(cfgdir)
  file(MAKE_DIRECTORY "/work/main/build/native/_deps/googletest-subbuild/googletest-populate-prefix/src/googletest-populate-stamp${cfgdir}") # cfgdir has leading slash
endif()

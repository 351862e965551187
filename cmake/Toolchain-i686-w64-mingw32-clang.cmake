# Builds the shipped 32-bit Windows DLL with clang and lld, which can give it
# a control-flow guard: GCC has none, and GNU ld writes no load
# configuration. The C and C++ runtimes are mingw-w64's, the same that the
# GCC toolchain of the rest of the Windows build links.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
# GNU objcopy splits the symbols off, as for the rest of the Windows build.
set(CMAKE_OBJCOPY ${TOOLCHAIN_PREFIX}-objcopy CACHE FILEPATH "")

# mingw-w64's headers and libraries are where the GCC cross compiler finds
# them; clang would look for libstdc++'s headers in the host's /usr/include.
find_program(kv_mingw_gcc ${TOOLCHAIN_PREFIX}-gcc-posix REQUIRED)
execute_process(COMMAND ${kv_mingw_gcc} -print-file-name=libmsvcrt.a
                OUTPUT_VARIABLE kv_mingw_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${kv_mingw_gcc} -print-libgcc-file-name
                OUTPUT_VARIABLE kv_mingw_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${kv_mingw_runtime}" OR NOT IS_ABSOLUTE "${kv_mingw_libgcc}")
  message(FATAL_ERROR "${kv_mingw_gcc} does not find its C runtime (Debian: g++-mingw-w64-i686)")
endif()
file(REAL_PATH "${kv_mingw_runtime}" kv_mingw_runtime)
cmake_path(GET kv_mingw_runtime PARENT_PATH kv_mingw_lib)
cmake_path(GET kv_mingw_lib PARENT_PATH kv_mingw_root)
cmake_path(GET kv_mingw_libgcc PARENT_PATH kv_gcc_dir)
set(kv_libstdcxx ${kv_gcc_dir}/include/c++)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${kv_libstdcxx} -isystem ${kv_libstdcxx}/${TOOLCHAIN_PREFIX} -isystem ${kv_libstdcxx}/backward")
# GCC's own libraries (libgcc, libstdc++) beside its headers.
foreach(kind EXE SHARED MODULE)
  # The compile flags reach the link too, where -nostdinc++ means nothing.
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -L${kv_gcc_dir} -Wno-unused-command-line-argument")
endforeach()
set(CMAKE_FIND_ROOT_PATH ${kv_mingw_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Cross-builds the 32-bit Windows DLL (and its tests) with mingw-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
# The posix-thread compiler: GoogleTest needs std::mutex.
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)

# The target's own headers and libraries live where the compiler finds its C
# runtime: the directory above that library's.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libmsvcrt.a
                OUTPUT_VARIABLE kv_mingw_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${kv_mingw_runtime}")
  message(FATAL_ERROR "${CMAKE_C_COMPILER} is missing or does not find its C runtime (Debian: g++-mingw-w64-i686)")
endif()
file(REAL_PATH "${kv_mingw_runtime}" kv_mingw_runtime)
cmake_path(GET kv_mingw_runtime PARENT_PATH kv_mingw_lib)
cmake_path(GET kv_mingw_lib PARENT_PATH kv_mingw_root)
set(CMAKE_FIND_ROOT_PATH ${kv_mingw_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

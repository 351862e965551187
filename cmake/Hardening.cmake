# How the shipped Windows binaries are hardened, for the builds that can:
#   kv_harden_module(TARGET)  a DLL built by clang and lld (KV_SHIPPED_DLL_BUILD):
#     stack cookies checked against a guard that the loader randomises, no
#     exception handlers (NO_SEH), a control-flow guard with its table of the
#     functions that an indirect call may reach, ASLR and NX;
#   kv_harden_program(TARGET) a program built by GCC and GNU ld (kvhost):
#     stack cookies from libssp, whose guard the C runtime's start-up sets,
#     NO_SEH, ASLR and NX. GCC has no control-flow guard.
# scripts/check-hardening.py checks the result on every build.

set(KV_HARDENING_SOURCE_DIR ${PROJECT_SOURCE_DIR}/Source/Install/KVSuiteExt)

function(kv_harden_module target)
  if(NOT KV_SHIPPED_DLL_BUILD)
    message(FATAL_ERROR "kv_harden_module(${target}) needs the clang build of the shipped DLL")
  endif()
  if(NOT TARGET kv_module_hardening)
    # The load configuration, linked into each hardened DLL; the guard it
    # names is Frame/StackGuard.c's, part of the DLL's own code.
    add_library(kv_module_hardening OBJECT ${KV_HARDENING_SOURCE_DIR}/Frame/LoadConfig.c)
    target_include_directories(kv_module_hardening PRIVATE ${KV_HARDENING_SOURCE_DIR})
    set_target_properties(kv_module_hardening PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
    target_link_libraries(kv_module_hardening PRIVATE kv_warnings)
    kv_harden_objects(kv_module_hardening)
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:kv_module_hardening>)
  target_link_options(${target} PRIVATE -Wl,--Xlink=-guard:cf -Wl,--no-seh -Wl,--dynamicbase -Wl,--nxcompat)
endfunction()

# Compile options of every object that goes into a hardened DLL.
# clang counts a constructor or destructor that another symbol aliases as
# address-taken, which would list it among the guard's indirect-call targets;
# without the aliases the table holds only functions whose address is taken.
function(kv_harden_objects target)
  target_compile_options(${target} PRIVATE -fstack-protector-strong "SHELL:-Xclang -cfguard"
                         "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -mno-constructor-aliases>")
endfunction()

# kv_harden_program(TARGET [LIBRARIES library...]): the program and the static
# libraries of its own code compiled with stack cookies; whatever links one
# of the libraries links libssp with it.
function(kv_harden_program target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 KV "" "" "LIBRARIES")
  foreach(library IN LISTS KV_LIBRARIES)
    target_compile_options(${library} PRIVATE -fstack-protector-strong)
    target_link_options(${library} INTERFACE -fstack-protector-strong)
  endforeach()
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  target_link_options(${target} PRIVATE -fstack-protector-strong -Wl,--no-seh -Wl,--dynamicbase -Wl,--nxcompat)
endfunction()

# The warnings every target of the project is compiled with. A target takes
# them by linking kv_warnings privately: they apply to its own sources only,
# not to the targets that link it.
add_library(kv_warnings INTERFACE)
target_compile_options(kv_warnings INTERFACE -Wall -Wextra)

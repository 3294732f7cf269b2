# One warning set for every target of ours.
add_library(ksq_warnings INTERFACE)
target_compile_options(ksq_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-missing-field-initializers)

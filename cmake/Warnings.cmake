# One warning set for every target of ours.
add_library(ksq_warnings INTERFACE)
target_compile_options(ksq_warnings INTERFACE -Wall -Wextra -Wshadow -Wno-missing-field-initializers)
# scripts/test turns this on; only our own targets, not GoogleTest's sources.
option(KSQ_WARNINGS_AS_ERRORS "Treat warnings in our own code as errors" OFF)
if(KSQ_WARNINGS_AS_ERRORS)
  target_compile_options(ksq_warnings INTERFACE -Werror)
endif()

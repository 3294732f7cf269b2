# Every .exe runs with nothing beside it but Windows' own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)
# Source literals are UTF-8; the program speaks the ANSI code page 932.
add_compile_options(-finput-charset=UTF-8 -fexec-charset=CP932)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# QUILLBIRD_SANITIZE builds everything (tools and tests included) with ASan and UBSan. The vptr check stays off:
# WebKit calls inline shared_ptr code from our instrumented copies and trips it. UBSan findings abort, so a test
# that trips one fails.
option(QUILLBIRD_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(QUILLBIRD_SANITIZE)
    set(QUILLBIRD_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all)
    # The dev build's -O0: a quarter less compiling than -O1 under the sanitizers, for a fifth more test time. Line
    # tables (-g1) are all a report needs; full debug info cost a fifth of the program's compile here.
    add_compile_options(${QUILLBIRD_SANITIZER_FLAGS} -fno-omit-frame-pointer -g1)
    add_link_options(${QUILLBIRD_SANITIZER_FLAGS})

    # Every test (and what it starts) reads the options from ctest's environment; leaks inside system libraries
    # are suppressed by tests/sanitizers/lsan.supp.
    set(QUILLBIRD_SANITIZER_ENV ${PROJECT_BINARY_DIR}/sanitizer_env.cmake)
    file(WRITE ${QUILLBIRD_SANITIZER_ENV}
        "set(ENV{ASAN_OPTIONS} \"detect_leaks=1:detect_stack_use_after_return=0:strict_init_order=1\")\n"
        "set(ENV{LSAN_OPTIONS} \"suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0\")\n"
        "set(ENV{UBSAN_OPTIONS} \"print_stacktrace=1:halt_on_error=1\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${QUILLBIRD_SANITIZER_ENV})
endif()

# Links go through LLVM's lld when it is there (scripts/install-deps installs it): the program links in about 3 s
# of processor time against 16 s with GNU ld, and a build with its tests has some 40 links.
find_program(QUILLBIRD_LLD ld.lld)
if(QUILLBIRD_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT WIN32)
    add_link_options(-fuse-ld=lld)
endif()

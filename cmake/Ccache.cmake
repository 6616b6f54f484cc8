# Compiles go through ccache when it is there. Its cache lives outside the clone (ccache's default) and paths are
# taken relative to the source folder, so another clone of the same sources on this machine reuses its results.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(QUILLBIRD_CCACHE ${CMAKE_COMMAND} -E env
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_NOHASHDIR=1
        CCACHE_MAXSIZE=20G
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${QUILLBIRD_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QUILLBIRD_CCACHE})
endif()

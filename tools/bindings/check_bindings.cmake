execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GENERATED} ${COMMITTED} RESULT_VARIABLE differs)
if(differs)
    message(FATAL_ERROR
        "frontend/src/bridge/bindings.ts is not what the command catalogue generates.\n"
        "Run `make bindings` and commit the result.")
endif()

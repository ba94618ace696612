# Fails when the committed target/payloads.cpp differs from the one the
# build has just generated from the assembly sources.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${GENERATED}
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "target/payloads.cpp is stale: it differs from ${GENERATED}.\n"
                      "Update it with: cmake --build build --target payloads_update")
endif()
message(STATUS "target/payloads.cpp matches the sources")

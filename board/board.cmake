# Peripherals, boot ROM model and board of the virtual H8/300H board, and the
# h8board server program.
add_library(h8board_lib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sci.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watchdog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/boot_rom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/insn_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/numbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_fault.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/itu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/srec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unmodelled.cpp
)
target_include_directories(h8board_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(h8board_lib PUBLIC h8cpu)

# The board itself and the server.
add_library(h8board_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/board_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pty_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sci0_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pty_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timing_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stop_signal.cpp
)
target_link_libraries(h8board_core PUBLIC h8board_lib h8cpu)
add_executable(h8board ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(h8board PRIVATE h8board_core)
set_target_properties(h8board PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARN_BIN_DIR})

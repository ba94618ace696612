# The virtual H8/300H board: the chip's modules and the Board that wires them
# in chip/, the link to the host (pseudo-terminal and console servers, pacing,
# host watching) in link/, and the h8board program (main, options, files)
# in this folder.
add_library(h8board_lib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/chip/scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/side_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/sci.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/flash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/watchdog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/boot_rom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/insn_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/numbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/host_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/serial_endpoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_fault.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/intc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/itu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/ports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/srec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ihex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/object_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/unmodelled.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/adc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/refresh_timer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/kept_registers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pin_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analog_inputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/chip_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/system_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug/symbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug/coff_symbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug/elf_symbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug/nm_symbols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug/vcd_writer.cpp
)
target_include_directories(h8board_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/chip
                           ${CMAKE_CURRENT_LIST_DIR}/link ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(h8board_lib PUBLIC h8cpu)

# The board itself and the server.
add_library(h8board_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/chip/board.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/run_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chip/chip_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/board_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flash_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/pty_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/host_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/host_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/timing_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/pacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link/stop_signal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug/wave_recorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug/gdb_packets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug/gdb_stub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/debug/gdb_server.cpp
)
target_include_directories(h8board_core PUBLIC ${CMAKE_CURRENT_LIST_DIR}/debug)
target_link_libraries(h8board_core PUBLIC h8board_lib h8cpu)
add_executable(h8board ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(h8board PRIVATE h8board_core)
set_target_properties(h8board PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARN_BIN_DIR})

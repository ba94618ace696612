// Shared state and operations of tarn's flash writer (module fw).
// Each operation lives in the source file of its own job; this header is the
// one place where the pieces meet.
#pragma once

#include <cstdint>
#include <cstdio>
#include "platform_rules.h"

// ---- state shared by the steps of a run (run_state.cpp) ----
extern const char program_name[];      // "tarn", whatever the file is called
extern int option_erase_check;         // letter e
extern int option_verify;              // letter v
extern char srec_path[256];            // the S-record file argument
// Prints the message (printf format) on the standard error stream and ends
// the run with status 1; the exit handler then closes the port.
[[noreturn, gnu::format(printf, 1, 2)]] void fail_run(const char *format, ...);

// ---- command-line scan (command_line.cpp) ----
// Results of scan_options: which way the run goes.
enum { scan_flash_run, scan_config, scan_bad_letter, scan_bad_count };
// Sets the option flags in argument order; *file_index receives the index of
// the first argument after the option groups (for scan_flash_run: the file).
// With rules_posix the last argument is the file also when it begins with
// "/" (an absolute path), unless it is "/config".
int scan_options(int argc, char **argv, int *file_index, platform_rules rules);
int set_srec_path(const char *arg);    // 0, or -1 when longer than 255
void print_usage();

// ---- S-record loader (srec_loader.cpp) ----
enum { flash_size = 0x20000, block_size = 512, block_count = 256 };
extern unsigned char flash_image[flash_size];
extern unsigned char block_map[block_count];
void load_srecords(const char *path);
std::uint32_t parse_hex(const char *p, int n);
int store_byte(std::uint32_t address, std::uint8_t value);
// The pieces of load_srecords, usable on any stream: read_srecords handles
// every line of an open file and returns 0, or -1 when a read failed;
// handle_srec_line takes one line (its line end may be included), whole or
// its first 514 characters: all that the longest record can announce.
int read_srecords(std::FILE *file);
void handle_srec_line(const char *line, int length);

// ---- serial link (serial_link.cpp; the platform layer in serial_posix.cpp
// or serial_win32.cpp: comm_open, comm_set_rate, comm_close, delay_ms,
// tick_ms, comm_write_block) ----
extern unsigned char io_cell;
void comm_open(const char *device, int rate);
void comm_set_rate(int rate);
unsigned long put_byte(int value);
unsigned long put_block(const void *bytes, unsigned long n);
int poll_byte();
int get_byte();
int get_some(void *buffer, int n);
void delay_ms(unsigned ms);
void comm_close();
std::uint32_t tick_ms();               // wrapping 32-bit millisecond tick
// Waits with a limit of the caller's choice (serial_limits.h): get_byte with
// its own limit; a poll that may block up to wait_ms for one byte.
int get_byte_within(unsigned limit_ms);
int poll_byte_within(unsigned wait_ms);
// Writes all n bytes straight to the port; returns the number written, or
// -1 on failure with nothing printed (the sync loop reports its own message).
long comm_write_block(const void *bytes, unsigned long n);

// ---- boot-mode handshake and upload (boot_upload.cpp) ----
void boot_upload();
void boot_synchronize();
void send_write_program();
void send_writer_firmware();

// ---- flash commands (flash_commands.cpp) ----
void run_flash_commands();
void erase_check();
int write_blocks();
int verify_blocks();
void print_hex_byte(unsigned char value);

// Name rules of the configured copy, as pure functions of a rule set so that
// both platforms' rules can be checked anywhere.
#pragma once

#include <cstddef>
#include "platform_rules.h"

// The entry: 15 characters of the line on Win32; the whole line on POSIX,
// room enough for a name one longer than the field, its line end and the NUL.
enum { entry_buffer_size = 16, entry_line_size = 260, name_buffer_size = 4352 };

// The program file name from the invocation name. Win32: the first 127
// characters, A-Z lower-cased, ".exe" appended unless contained anywhere.
// POSIX: the name unchanged. Returns 0, or -1 when it does not fit in size.
int form_program_file_name(const char *invocation, platform_rules rules, char *out, std::size_t size);

// "n-" and the base name of the program file name: after the last backslash
// (Win32) or the last slash (POSIX). Returns 0, or -1 when it does not fit.
int form_copy_name(const char *program_file, platform_rules rules, char *out, std::size_t size);

// Where the port-name field (field_size bytes) of a program file starts: in
// front of the first 4-byte marker that begins before the file's last four
// bytes. -1 when there is no such marker or it lies less than field_size
// bytes from the start.
long find_port_field(const unsigned char *bytes, std::size_t count, const unsigned char *marker,
                     std::size_t field_size);

// Trims an entry in place: characters below 0x20 (as signed char) go from
// the end, characters up to 0x20 are skipped at the start. Returns the name
// to configure inside entry; nullptr when the end trim left nothing, so that
// the current name stays; an empty name when only blanks were entered.
char *trim_entry(char *entry);

// Platform pieces of the configured copy: which file is the program, and
// how the copy is saved (configured_copy_posix.cpp, configured_copy_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdio>
#include "copy_names.h"

// Opens the program file for binary reading. name receives the program file
// name as the messages show it; it stays as it was when the name does not fit.
std::FILE *open_program_file(const char *invocation, char *name, std::size_t size);

// POSIX: opens the program file at path and keeps its identity for
// save_copy, which refuses to write through a name that leads back to it.
// open_program_file ends here; a test may give a file that is not running.
std::FILE *open_program_file_at(const char *path);

// Writes the count bytes to a new file copy_name. On failure prints
// "'%s' create error" or "'%s' write error", leaves no copy and returns 1.
int save_copy(const char *copy_name, const unsigned char *bytes, std::size_t count);

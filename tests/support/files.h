// Files and folders for the tests.
#pragma once

#include <string>

namespace support {

std::string read_file(const std::string &path);
bool write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);   // lstat: a dangling link exists

// Waits until the file holds `needle` (or the process dies / time runs out).
bool wait_for_text(const std::string &path, const std::string &needle,
                   double limit_s, int pid = -1);

// A fresh folder named prefix + six characters (the default is short, for
// paths that must stay short); "" when it cannot be made.
std::string make_temp_dir(const std::string &prefix = "/tmp/t");
// Removes a folder made by make_temp_dir (refuses "", "/" and top folders).
void remove_tree(const std::string &dir);

}  // namespace support

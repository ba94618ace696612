// A configured copy of tarn whose port does not exist, so that a test run
// that gets as far as opening the port can never reach a real serial port.
#pragma once

#include <string>

// Path of the copy (made once per test process) and the directory it is in.
const std::string &safe_tarn();
const std::string &safe_tarn_dir();
extern const char safe_port_name[];

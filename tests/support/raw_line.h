// The host's end of a pseudo-terminal link as the tests use it: raw 8N1,
// no modem control, non-blocking.
#pragma once

#include <string>
#include <termios.h>

// Sets `fd` to raw 8N1 at `rate`; false when the terminal refuses.
bool set_raw_line(int fd, speed_t rate);
// Opens `path` and sets it as above: the descriptor, or -1 (closed again
// when the settings fail).
int open_raw_line(const std::string& path, speed_t rate);

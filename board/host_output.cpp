/*
 * Drains the queue to the master: a partial write removes only its bytes, and EAGAIN keeps the
 * rest for later.
 */
#include "host_output.h"

#include <cerrno>
#include <unistd.h>

namespace board {

void HostOutput::flush(int master)
{
    while (!bytes_.empty()) {
        ssize_t n = write(master, bytes_.data(), bytes_.size());
        if (n > 0) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + n);
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            bytes_.clear();
        }
    }
}

} // namespace board

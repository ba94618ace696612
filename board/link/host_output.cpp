/*
 * Writes the queued bytes that are due, in order and in blocks, and keeps what the descriptor does
 * not take for a later call.
 */
#include "host_output.h"

#include <cerrno>
#include <chrono>
#include <unistd.h>

namespace board {

namespace {

std::int64_t wall_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void HostOutput::flush(int fd, States until)
{
    std::uint8_t buf[4096];
    blocked_ = false;
    while (!bytes_.empty() && bytes_.front().due <= until) {
        std::size_t n = 0;
        while (n < bytes_.size() && n < sizeof buf && bytes_[n].due <= until) {
            buf[n] = bytes_[n].value;
            ++n;
        }
        ssize_t w = write(fd, buf, n);
        if (w > 0) {
            std::int64_t at = log_.enabled() ? wall_ns() : 0;
            // A short write removes just the w bytes that went out; the outer loop offers the rest
            // again.
            for (ssize_t i = 0; i < w; ++i) {
                log_.wrote(bytes_.front().due, bytes_.front().char_states, at);
                bytes_.pop_front();
            }
        } else if (w == 0 || errno == EAGAIN || errno == EINTR) {
            blocked_ = true;
            break;
        } else {
            // Any other error is final: the waiting bytes are given up, and the emptied queue also
            // ends the loop.
            error_ = errno;
            bytes_.clear();
        }
    }
}

} // namespace board

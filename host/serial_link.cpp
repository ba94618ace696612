// Serial link operations above the platform layer: single bytes and blocks
// in both directions, each wait with its time limit (serial_limits.h).
// The platform files (serial_posix.cpp, serial_win32.cpp) supply only what
// differs: open, rate, a read that may wait for the first byte, a write of
// all bytes, close, the delay and the tick.
#include "fw.h"
#include "serial_limits.h"
#include "serial_port.h"

unsigned char io_cell;
static unsigned long write_count;      // bytes the last write of this layer transferred

static void write_all(const void *bytes, unsigned long n)
{
    const long put = comm_write_block(bytes, n);
    if (put < 0)
        fail_run("serial w error\n");
    write_count = static_cast<unsigned long>(put);
}

unsigned long put_byte(int value)
{
    io_cell = static_cast<unsigned char>(value);
    write_all(&io_cell, 1);
    return write_count;
}

unsigned long put_block(const void *bytes, unsigned long n)
{
    write_all(bytes, n);
    return write_count;
}

int poll_byte() { return port_read(&io_cell, 1, 0); }

int poll_byte_within(unsigned wait_ms) { return port_read(&io_cell, 1, wait_ms); }

// Waits until at least one of n bytes is there; silence for limit_ms ends
// the run.
static int read_within(void *buffer, int n, unsigned limit_ms)
{
    const std::uint32_t start = tick_ms();
    for (std::uint32_t passed = 0;; passed = tick_ms() - start) {
        if (passed >= limit_ms)
            fail_run(SERIAL_TIMEOUT_TEXT);
        const int got = port_read(buffer, n, limit_ms - passed);
        if (got > 0)
            return got;
    }
}

int get_byte_within(unsigned limit_ms)
{
    read_within(&io_cell, 1, limit_ms);
    return io_cell;
}

int get_byte() { return get_byte_within(reply_limit_ms); }

int get_some(void *buffer, int n) { return read_within(buffer, n, reply_limit_ms); }

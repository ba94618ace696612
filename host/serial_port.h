// The platform layer of the serial link: what termios and the Win32
// communications functions do differently. comm_open, comm_set_rate,
// comm_close, comm_write_block, delay_ms and tick_ms (fw.h) belong to it too;
// everything else of the link is built on these in serial_link.cpp.
#pragma once

// Reads at most n bytes of what has arrived. When nothing has, waits up to
// wait_ms for the first byte (0: returns at once). Returns the number read,
// 0 when the time ran out; a failed read ends the run with "serial r error".
int port_read(void *buffer, int n, unsigned wait_ms);

// POSIX: the modem-line requests of comm_open (TIOCMBIC, TIOCMBIS) go
// through this pointer, so that a test can see them; a pseudo-terminal
// refuses them, and their results are ignored.
extern int (*modem_line_ioctl)(int fd, unsigned long request, int bits);

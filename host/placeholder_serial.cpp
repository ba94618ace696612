// Placeholder bodies until the serial link, boot upload and flash commands land.
#include <cstdio>
#include <cstdlib>
#include "fw.h"

// Opening the port prints a message and exits with status 1, so a flashing run gets no further
// than comm_open.
static void not_yet(const char *what)
{
    std::fprintf(stderr, "%s: not built yet\n", what);
    std::exit(1);
}

unsigned char io_cell;
void comm_open(const char *, int) { not_yet("comm_open"); }
void comm_set_rate(int) {}
unsigned long put_byte(int) { return 0; }
unsigned long put_block(const void *, unsigned long) { return 0; }
int poll_byte() { return 0; }
int get_byte() { return 0; }
int get_some(void *, int) { return 0; }
void delay_ms(unsigned) {}
// Must not call not_yet: it runs as main's exit handler, and a second exit there is undefined.
void comm_close() {}
std::uint32_t tick_ms() { return 0; }
void boot_upload() { not_yet("boot_upload"); }
void run_flash_commands() { not_yet("run_flash_commands"); }

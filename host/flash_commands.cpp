// Command phase: erase check, block writes and read-back verify against the
// writer firmware, with a 50-column progress bar for writing and verifying.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "fw.h"
#include "serial_limits.h"

// Drives the writer firmware over the serial line: an optional erase check, the writing of the
// blocks marked in block_map, then an optional read-back. Writing and verifying walk the map in
// the same order, send the same four-byte command header and take their data from flash_image. A
// wrong answer to the erase check ends in fail_run, while the other two return -1 and leave
// run_flash_commands to end the run.
enum { ACK = 0x06, NAK = 0x15 };
enum { bar_columns = 50 };             // "#" of a full progress bar
static const char ruler[] = "I----+----I----+----I----+----I----+----I----+----I\rI";

void print_hex_byte(unsigned char value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::fputc(digits[value >> 4], stderr);
    std::fputc(digits[value & 0x0F], stderr);
}

static int used_blocks()
{
    int used = 0;
    for (int b = 0; b < block_count; ++b)
        used += block_map[b] != 0;
    return used;
}

static void send_command(int command, int block)
{
    // The three bytes after the command are block * 512, high byte first: block 200 goes out as
    // 0x01 0x90 0x00.
    put_byte(command);
    put_byte(block >> 7);
    put_byte((block * 2) & 0xFF);
    put_byte(0x00);
}

// Extends the bar to done/used of its columns, in one burst.
static void advance_bar(int done, int used, int &bar)
{
    // Rounds down, yet reaches exactly 50 at the last block: with used = 3 the marks are 16, 33
    // and 50. used is at least 1 here, since both callers have just handled a marked block.
    const int mark = done * bar_columns / used;
    while (bar < mark) {
        std::fputc('#', stderr);
        ++bar;
    }
}

void erase_check()
{
    std::fputs("erase check: ", stderr);
    put_byte('e');
    // The firmware reads the whole flash before it answers.
    if (get_byte_within(erase_limit_ms) != ACK)
        fail_run("ng\n");
    std::fputs("ok\n", stderr);
}

int write_blocks()
{
    const char *slash = std::strrchr(srec_path, '\\');
    const char *shown = slash ? slash + 1 : srec_path;
    const int used = used_blocks();
    std::fprintf(stderr, "writing '%s'\n", shown);
    std::fputs(ruler, stderr);
    int done = 0, bar = 0;
    for (int b = 0; b < block_count; ++b) {
        if (!block_map[b])
            continue;
        const unsigned char *data = flash_image + b * block_size;
        send_command('w', b);
        put_block(data, block_size);
        // The next header waits for this answer. On failure, Rec shows how many blocks were
        // acknowledged before this one.
        if (get_byte() != ACK) {
            std::fputs("\nwrite failed\n", stderr);
            std::fprintf(stderr, "Addr: %d, Rec: %d\n", b * block_size, done);
            for (int i = 0; i < 32; ++i)
                print_hex_byte(data[i]);
            std::fputc('\n', stderr);
            return -1;
        }
        ++done;
        advance_bar(done, used, bar);
    }
    std::fprintf(stderr, "\n%.1lf KB written\n", (done * block_size) / 1024.0);
    return 0;
}

int verify_blocks()
{
    const int used = used_blocks();
    std::fputs("verifying\n", stderr);
    std::fputs(ruler, stderr);
    unsigned char buffer[block_size];
    int done = 0, bar = 0;
    for (int b = 0; b < block_count; ++b) {
        if (!block_map[b])
            continue;
        send_command('r', b);
        // A block may come in pieces; the whole of it must be in before the comparison and the
        // next command.
        for (int have = 0; have < block_size;)
            have += get_some(buffer + have, block_size - have);
        const unsigned char *data = flash_image + b * block_size;
        for (int i = 0; i < block_size; ++i) {
            if (buffer[i] != data[i]) {
                std::fprintf(stderr, "\nAddr: %06x invalid\n", b * block_size + i);
                return -1;
            }
        }
        ++done;
        advance_bar(done, used, bar);
    }
    return 0;
}

void run_flash_commands()
{
    if (option_erase_check)
        erase_check();
    // Must come before the verify, which reads back what was written. write_blocks has already
    // printed the details of a failure.
    if (write_blocks() != 0)
        std::exit(1);
    if (option_verify) {
        if (verify_blocks() == 0) {
            std::fputc('\n', stderr);
        } else {
            // A flash that differs from the file is a failed run.
            fail_run("  failed\n");
        }
    }
}

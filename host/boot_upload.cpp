// Boot-mode handshake and upload: from the chip's boot program to a running
// writer firmware. Lengths come from the payload records; their bytes are
// opaque here.
#include <cstdio>
#include "boot_sync.h"
#include "fw.h"
#include "serial_limits.h"
#include "target_payload.h"

enum { boot_rate = 9600, writer_rate = 38400, rate_switch_pause_ms = 100, sync_block_size = 64 };

sync_verdict sync_check(sync_clock &clock, std::uint32_t now)
{
    if (now <= clock.start) {
        clock.start = now;
        return sync_go_on;
    }
    std::uint32_t passed = now - clock.start;
    if (passed > sync_give_up_ms)
        return sync_give_up;
    if (!clock.noticed && passed > sync_notice_ms) {
        clock.noticed = 1;
        return sync_notice;
    }
    return sync_go_on;
}

void boot_synchronize()
{
    static const unsigned char block[sync_block_size] = {};
    // The block needs this long on the line; waiting that long for the
    // answer keeps a port that takes bytes faster (a pty) from being flooded.
    const unsigned pass_ms = (sync_block_size * 10 * 1000 + boot_rate - 1) / boot_rate;
    sync_clock clock = {tick_ms(), 0};
    for (;;) {
        switch (sync_check(clock, tick_ms())) {
        case sync_give_up:
            fail_run("  no response from cpu board\n");
        case sync_notice:
            std::fprintf(stderr, "%s: synchronizing.....\n", program_name);
            break;
        case sync_go_on:
            break;
        }
        if (comm_write_block(block, sizeof block) < 0)
            fail_run("%s: serial write error\n", program_name);
        if (poll_byte_within(pass_ms))
            break;
    }
    if (io_cell != 0x00)
        std::fprintf(stderr, "%s: sync error\n", program_name);

    put_byte(0x55);
    // 0x00 bytes before the answer are skipped, but not for ever.
    std::uint32_t start = tick_ms();
    int answer;
    for (;;) {
        std::uint32_t passed = tick_ms() - start;
        if (passed >= reply_limit_ms)
            fail_run(SERIAL_TIMEOUT_TEXT);
        answer = get_byte_within(reply_limit_ms - passed);
        if (answer != 0x00)
            break;
    }
    if (answer != 0xAA)
        fail_run(" sync error, abort\n");
}

void send_write_program()
{
    const std::int32_t length = write_program.length;
    std::fputs("sending write-program", stderr);
    put_byte((length >> 8) & 0xFF);
    get_byte();
    put_byte(length & 0xFF);
    get_byte();
    for (std::int32_t k = 0; k < length; ++k) {
        put_byte(write_program.bytes[k]);
        get_byte();
        if (k % 16 == 0)
            std::fputc('.', stderr);
    }
    std::fputs(" erasing... ", stderr);
    if (get_byte_within(erase_limit_ms) != 0xAA)
        fail_run(" failed\a!\n");
    std::fputc('\n', stderr);
}

void send_writer_firmware()
{
    const std::int32_t length = writer_firmware.length;
    comm_set_rate(writer_rate);
    delay_ms(rate_switch_pause_ms);
    put_byte((length >> 8) & 0xFF);
    put_byte(length & 0xFF);
    put_block(writer_firmware.bytes, static_cast<unsigned long>(length));
}

void boot_upload()
{
    boot_synchronize();
    send_write_program();
    send_writer_firmware();
}

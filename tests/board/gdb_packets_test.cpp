// The framing of the GDB remote protocol, byte by byte: what each byte
// sequence completes, checksums, escapes; and the pacing's pause while a
// debugger holds the CPU.
#include "gdb_packets.h"
#include "pacing.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <vector>

namespace {

using board::gdb::Framer;
using Event = Framer::Event;

std::vector<Event> feed(Framer& f, const std::string& bytes)
{
    std::vector<Event> events;
    for (unsigned char c : bytes)
        if (Event e = f.feed(c); e != Event::none)
            events.push_back(e);
    return events;
}

TEST(GdbFramer, EventsOfByteSequences)
{
    const struct {
        const char* bytes;
        std::vector<Event> events;
        const char* payload;   // after the last event
    } table[] = {
        {"$g#67", {Event::packet}, "g"},
        {"$g#6A", {Event::bad_checksum}, "g"},
        {"$g#6x", {Event::bad_checksum}, "g"},
        {"$m0,4#fd", {Event::packet}, "m0,4"},
        {"$#00", {Event::packet}, ""},
        {"+-", {Event::ack, Event::nack}, ""},
        {"\x03", {Event::interrupt}, ""},
        {"x", {Event::stray}, ""},
        {"$m0,$g#67", {Event::cut_off, Event::packet}, "g"},
        {"$X0,1:}\x03#9f", {Event::packet}, "X0,1:}\x03"},
        // A 0x03 inside a packet is data, not an interrupt.
        {"$\x03#03", {Event::packet}, "\x03"},
    };
    for (const auto& row : table) {
        Framer f;
        EXPECT_EQ(feed(f, row.bytes), row.events) << board::gdb::printable(row.bytes);
        EXPECT_EQ(f.payload(), row.payload) << board::gdb::printable(row.bytes);
        EXPECT_FALSE(f.in_packet());
    }
}

TEST(GdbFramer, CutOffPacketIsShownOnceAndTooLongOnesDropped)
{
    Framer f;
    EXPECT_EQ(feed(f, "$m10"), std::vector<Event>{});
    EXPECT_TRUE(f.in_packet());
    EXPECT_EQ(f.partial(), "$m10");
    EXPECT_EQ(feed(f, "$"), std::vector<Event>{Event::cut_off});
    EXPECT_EQ(f.payload(), "m10");
    EXPECT_EQ(feed(f, "?#3f"), std::vector<Event>{Event::packet});
    EXPECT_EQ(f.payload(), "?");

    std::string big = "$" + std::string(board::gdb::max_packet + 1, 'a') + "#00";
    EXPECT_EQ(feed(f, big), std::vector<Event>{Event::too_long});
    EXPECT_EQ(feed(f, "$?#3f"), std::vector<Event>{Event::packet});
}

TEST(GdbFramer, FramesAndUnescapes)
{
    EXPECT_EQ(board::gdb::frame("OK"), "$OK#9a");
    EXPECT_EQ(board::gdb::frame(""), "$#00");
    EXPECT_EQ(board::gdb::unescape("a}\x03}\x5d}\x04z"), "a#}$z");
    EXPECT_EQ(board::gdb::printable("a\x03\\"), "a\\x03\\x5c");
}

// While frozen, host input does not move simulated time, and after thaw()
// the real-time pacing counts from then, not from before the pause.
TEST(GdbPause, RealtimePacingStartsAgainAfterThePause)
{
    board::Trace trace;
    board::Board b(board::BoardConfig{}, trace);
    board::Pacer pacer(b, true);
    b.power_on();   // the boot ROM waits for the host: time follows the wall clock
    pacer.run();
    pacer.freeze();
    board::States held_at = b.now();
    // The pause itself: wall time that must not count.
    poll(nullptr, 0, 300);
    pacer.catch_up();
    EXPECT_EQ(b.now(), held_at);
    EXPECT_EQ(pacer.input_time(), held_at);
    pacer.thaw();
    pacer.run();
    double ran_s = static_cast<double>(b.now() - held_at) / b.clock_hz();
    EXPECT_LT(ran_s, 0.15) << "the pause counted as run time";
}

} // namespace

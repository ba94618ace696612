/*
 * Drives one serial channel through its register addresses on a simulated scheduler, so no real
 * time passes. Received characters enter by line_receive with the sender's baud rate, and their
 * outcome shows in SSR and RDR. A character to send is written to TDR and released by clearing
 * TDRE; its end is a scheduler event, which calls on_transmit and adds the time and byte to a
 * list. Tests therefore have to advance the scheduler before they look at that list. Flags take a
 * read of SSR before the write that clears them.
 */
#include "sci.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace board {
namespace {

// Six byte registers at consecutive addresses. The fixture hands Sci the low byte of the first
// one, 0xB8.
constexpr std::uint32_t SMR1 = 0xFFFFB8, BRR1 = 0xFFFFB9, SCR1 = 0xFFFFBA, TDR1 = 0xFFFFBB,
                        SSR1 = 0xFFFFBC, RDR1 = 0xFFFFBD;

// Members are constructed in the order they are declared: intc is built from trace, and sci from
// sched, trace and intc, so sci has to stay below them. Each test gets a fresh set.
struct SciFixture : ::testing::Test {
    Scheduler sched;
    Trace trace;
    InterruptController intc{trace};
    Sci sci{sched, trace, "sci1", 0xB8, 16e6, intc, vec::sci1};
    std::vector<std::pair<States, int>> sent;

    SciFixture()
    {
        trace.capture();
        sci.on_transmit = [this](std::uint8_t b, double) { sent.push_back({sched.now(), b}); };
    }
    // 9615 baud (BRR 51), 8N1, TE and RE on.
    void setup(std::uint8_t brr = 51)
    {
        sci.write8(SMR1, 0x00);
        sci.write8(BRR1, brr);
        sci.write8(SCR1, 0x30);
    }
    // Clears flags the way the firmware does: read SSR, write it back with them 0.
    void clear(std::uint8_t flags)
    {
        // The read is part of the clearing: a 0 written to a flag has no effect unless the flag
        // was read as 1 before. Flags not named in the argument go back as they were read, so they
        // keep their state.
        std::uint8_t v = sci.read8(SSR1);
        sci.write8(SSR1, static_cast<std::uint8_t>(v & ~flags));
    }
    // Goes no further than the next event, so two characters in a row need two calls. With nothing
    // queued the time stays where it is, as never is a marker and not a time to advance to.
    void run() { sched.advance_to(sched.next_time() == never ? sched.now() : sched.next_time()); }
};

TEST_F(SciFixture, ResetValues)
{
    // Moves SMR and BRR off their reset values first; otherwise a reset that left them alone would
    // pass too. The 0x84 expected in SSR is TDRE and TEND: an idle transmitter with room in TDR.
    sci.write8(SMR1, 0x12);
    sci.write8(BRR1, 3);
    sci.reset();
    const std::pair<std::uint32_t, int> expected[] = {{SMR1, 0x00}, {BRR1, 0xFF}, {SCR1, 0x00},
                                                      {TDR1, 0xFF}, {SSR1, 0x84}, {RDR1, 0x00}};
    for (auto [addr, value] : expected)
        EXPECT_EQ(sci.read8(addr), value) << std::hex << addr;
}

// One bit lasts 32 * 4^CKS * (BRR + 1) states. CKS 0 with BRR 51 gives 32 * 52 = 1664, and CKS 1
// with BRR 25 gives 32 * 4 * 26 = 3328. The last case, CKS 3 with BRR 255, is the slowest rate.
struct RateCase {
    std::uint8_t smr, brr;
    States bit;
    friend std::ostream& operator<<(std::ostream& os, const RateCase& c)
    {
        return os << "CKS " << int(c.smr) << ", BRR " << int(c.brr);
    }
};
class SciRates : public SciFixture, public ::testing::WithParamInterface<RateCase> {};

TEST_P(SciRates, BitTimeFromBrrAndCks)
{
    sci.write8(SMR1, GetParam().smr);
    sci.write8(BRR1, GetParam().brr);
    EXPECT_EQ(sci.bit_time(), GetParam().bit);
    EXPECT_DOUBLE_EQ(sci.baud(), 16e6 / static_cast<double>(GetParam().bit));
}

INSTANTIATE_TEST_SUITE_P(Cases, SciRates,
                         ::testing::Values(RateCase{0, 51, 1664}, RateCase{0, 12, 416},
                                           RateCase{1, 25, 3328}, RateCase{2, 0, 512},
                                           RateCase{3, 255, 32 * 64 * 256}),
                         [](const auto& info) {
                             return "cks" + std::to_string(info.param.smr) + "_brr" + std::to_string(info.param.brr);
                         });

TEST_F(SciFixture, CharacterTimeFollowsTheFrameFormat)
{
    setup();
    // Start bit, 8 data bits and a stop bit make 10 bits; below, start, 7 data, parity and 2 stop
    // bits make 11.
    EXPECT_EQ(sci.char_time(), 10u * 1664);
    sci.write8(SMR1, 0x40 | 0x20 | 0x08); // 7 bits, parity, 2 stop bits
    EXPECT_EQ(sci.char_time(), 11u * 1664);
}

TEST_F(SciFixture, ReceivedByteSetsRdrf)
{
    setup();
    sci.line_receive(0x5A, 9600);
    // The mask 0x78 takes in the error flags ORER, FER and PER beside RDRF, so equality also shows
    // that no error was reported.
    EXPECT_EQ(sci.read8(SSR1) & 0x78, ssr::RDRF);
    EXPECT_EQ(sci.read8(RDR1), 0x5A);
    clear(ssr::RDRF);
    EXPECT_EQ(sci.read8(SSR1) & ssr::RDRF, 0);
}

TEST_F(SciFixture, OverrunLosesTheByteAndStopsReceptionUntilCleared)
{
    setup();
    sci.line_receive(0x11, 9600);
    sci.line_receive(0x22, 9600); // RDR still full
    std::uint8_t s = sci.read8(SSR1);
    EXPECT_TRUE(s & ssr::ORER);
    EXPECT_TRUE(s & ssr::RDRF);
    EXPECT_EQ(sci.read8(RDR1), 0x11);
    sci.line_receive(0x33, 9600); // lost while ORER is set
    // Empties RDR but writes ORER back as 1. The next byte thus finds room and is lost all the
    // same, which shows that ORER alone blocks reception.
    clear(ssr::RDRF);
    sci.line_receive(0x44, 9600); // still lost: ORER not yet cleared
    EXPECT_EQ(sci.read8(SSR1) & ssr::RDRF, 0);
    clear(ssr::ORER);
    sci.line_receive(0x55, 9600);
    EXPECT_EQ(sci.read8(SSR1) & (ssr::RDRF | ssr::ORER), ssr::RDRF);
    EXPECT_EQ(sci.read8(RDR1), 0x55);
    EXPECT_NE(trace.captured().find("rx 0x22 ORER"), std::string::npos);
    EXPECT_NE(trace.captured().find("rx 0x33 lost"), std::string::npos);
}

// Host rates against the SCI's rate (from the clock and BRR), each with the
// outcome the chip's sampling gives: FER beyond about 4.93 % either way.
struct MismatchCase {
    // A rate error adds up over the frame: the middle of the stop bit comes 9.5 bits after the
    // start edge, so 5 % off has moved the sample by 0.475 bit, nearly the half bit that puts it
    // in a neighbouring bit. The cases lie close to the limit on both sides.
    double clock_mhz;
    std::uint8_t brr;
    double sender;
    bool fer;
    friend std::ostream& operator<<(std::ostream& os, const MismatchCase& c)
    {
        return os << c.sender << " baud into BRR " << int(c.brr) << " at " << c.clock_mhz << " MHz";
    }
};
class SciMismatch : public SciFixture, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(SciMismatch, RateFarFromTheSciRateGivesFramingError)
{
    sci.set_clock_hz(GetParam().clock_mhz * 1e6);
    setup(GetParam().brr);
    sci.line_receive(0xA5, GetParam().sender);
    std::uint8_t s = sci.read8(SSR1);
    EXPECT_EQ((s & ssr::FER) != 0, GetParam().fer);
    // A character with a framing error does not set RDRF, so exactly one of the two flags is
    // expected. RDR is compared only for good characters, since samples taken at a wrong rate may
    // give other data bits.
    EXPECT_EQ((s & ssr::RDRF) != 0, !GetParam().fer);
    if (!GetParam().fer) {
        EXPECT_EQ(sci.read8(RDR1), 0xA5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SciMismatch,
    ::testing::Values(
        // 16 MHz, BRR 51: 9615.4 baud
        MismatchCase{16, 51, 9600, false},   // -0.16 %
        MismatchCase{16, 51, 9150, false},   // -4.84 %
        MismatchCase{16, 51, 9100, true},    // -5.36 %
        MismatchCase{16, 51, 10000, false},  // +4.00 %
        MismatchCase{16, 51, 10080, false},  // +4.83 %
        MismatchCase{16, 51, 10100, true},   // +5.04 %
        MismatchCase{16, 51, 19200, true},
        MismatchCase{16, 51, 4800, true},
        // 16 MHz, BRR 12: 38461.5 baud
        MismatchCase{16, 12, 38400, false},  // -0.16 %
        MismatchCase{16, 12, 36600, false},  // -4.84 %
        MismatchCase{16, 12, 36500, true},   // -5.10 %
        MismatchCase{16, 12, 40300, false},  // +4.78 %
        MismatchCase{16, 12, 40400, true},   // +5.04 %
        MismatchCase{16, 12, 9600, true},
        MismatchCase{16, 12, 57600, true},
        // other clocks
        MismatchCase{10, 32, 9600, false},   // 9469.7 baud: +1.38 %
        MismatchCase{10, 32, 9900, false},   // +4.54 %
        MismatchCase{10, 32, 9000, true},    // -4.96 %
        MismatchCase{12, 9, 38400, false},   // 37500 baud: +2.40 %
        MismatchCase{12, 8, 38400, true},    // 41666.7 baud: -7.84 %
        MismatchCase{3.6864, 2, 38400, false}, // exact
        MismatchCase{3.6864, 2, 36600, false}, // -4.69 %
        MismatchCase{3.6864, 2, 40400, true},  // +5.21 %
        MismatchCase{20, 64, 10100, true},   // 9615.4 baud: +5.04 %
        MismatchCase{8, 25, 9600, false}),   // 9615.4 baud
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so the clock is given in whole
        // kHz, without a decimal point: 3.6864 MHz becomes 3686.
        std::string clock = std::to_string(static_cast<int>(info.param.clock_mhz * 1000));
        return std::to_string(static_cast<int>(info.param.sender)) + "baud_brr" + std::to_string(info.param.brr) +
               "_at" + clock + "kHz" + (info.param.fer ? "_fer" : "_ok");
    });

// On a parity or framing error RDRF stays 0, yet RDR still takes the character, so rdr is checked
// in the error cases too.
struct FormatCase {
    const char* name;
    std::uint8_t smr, byte;
    std::uint8_t flags; // RDRF, FER, PER
    std::uint8_t rdr;
    friend std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }
};
class SciFormats : public SciFixture, public ::testing::WithParamInterface<FormatCase> {};

// The host always sends 8N1; other formats of the SCI see its bits shifted.
TEST_P(SciFormats, EightNOneCharacterInOtherFormats)
{
    setup();
    // Has to follow setup(), which writes SMR to 0.
    sci.write8(SMR1, GetParam().smr);
    sci.line_receive(GetParam().byte, 9600);
    EXPECT_EQ(sci.read8(SSR1) & (ssr::RDRF | ssr::FER | ssr::PER), GetParam().flags);
    EXPECT_EQ(sci.read8(RDR1), GetParam().rdr);
}

// With even parity, 0x01 has one 1 bit and the host's stop bit makes two, which is even; 0x03
// makes three, hence PER. The stop bit is then looked for one bit later, where the line already
// idles at 1. With 7 data bits, bit 7 never reaches RDR: 0xC1 reads as 0x41.
INSTANTIATE_TEST_SUITE_P(
    Cases, SciFormats,
    ::testing::Values(FormatCase{"EightNone", 0x00, 0x83, ssr::RDRF, 0x83},
                      // even parity: the stop bit (1) is the parity bit
                      FormatCase{"EvenParityOk", 0x20, 0x01, ssr::RDRF, 0x01},
                      FormatCase{"EvenParityError", 0x20, 0x03, ssr::PER, 0x03},
                      FormatCase{"OddParityOk", 0x30, 0x03, ssr::RDRF, 0x03},
                      // 7 bits: data bit 7 is the stop bit
                      FormatCase{"SevenBitsStopFromBit7", 0x40, 0xC1, ssr::RDRF, 0x41},
                      FormatCase{"SevenBitsFramingError", 0x40, 0x41, ssr::FER, 0x41},
                      // 7 bits with parity: data bit 7 is the parity bit
                      FormatCase{"SevenBitsParity", 0x60, 0x41, ssr::RDRF, 0x41},
                      FormatCase{"SevenBitsParityError", 0x60, 0xC1, ssr::PER, 0x41}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SciFixture, FramingErrorStopsReceptionUntilCleared)
{
    setup();
    // Four times the SCI's rate, which sets FER. The next byte comes at a good rate and is lost
    // only because FER is still set.
    sci.line_receive(0x01, 38400);
    sci.line_receive(0x02, 9600);
    EXPECT_EQ(sci.read8(SSR1) & ssr::RDRF, 0);
    clear(ssr::FER);
    sci.line_receive(0x03, 9600);
    EXPECT_EQ(sci.read8(SSR1) & (ssr::RDRF | ssr::FER), ssr::RDRF);
    EXPECT_EQ(sci.read8(RDR1), 0x03);
}

TEST_F(SciFixture, FlagsClearOnlyByZeroAfterOne)
{
    setup();
    sci.line_receive(0x01, 9600);
    sci.write8(SSR1, 0x00); // not read as 1 yet: no effect
    EXPECT_TRUE(sci.read8(SSR1) & ssr::RDRF);
    sci.write8(SSR1, 0xFF); // writing 1 changes nothing
    EXPECT_TRUE(sci.read8(SSR1) & ssr::RDRF);
    sci.write8(SSR1, 0xBF); // read as 1 above, now written 0
    EXPECT_FALSE(sci.read8(SSR1) & ssr::RDRF);
    // TEND cannot be cleared by software.
    sci.write8(SSR1, static_cast<std::uint8_t>(sci.read8(SSR1) & ~ssr::TEND));
    EXPECT_TRUE(sci.read8(SSR1) & ssr::TEND);
}

TEST_F(SciFixture, ReceiverOffLosesBytes)
{
    sci.write8(BRR1, 51);
    // Transmitter enabled, receiver not.
    sci.write8(SCR1, 0x20);
    sci.line_receive(0x01, 9600);
    EXPECT_EQ(sci.read8(SSR1) & ssr::RDRF, 0);
}

TEST_F(SciFixture, TransmitTimingAndTend)
{
    setup();
    // A start time other than 0 shows that the end of a character is counted from the moment TDRE
    // is cleared.
    sched.set_now(1000);
    sci.write8(TDR1, 0x41);
    clear(ssr::TDRE);
    // TDR moved into the shift register at once.
    EXPECT_EQ(sci.read8(SSR1) & (ssr::TDRE | ssr::TEND), ssr::TDRE);
    sci.write8(TDR1, 0x42);
    clear(ssr::TDRE); // waits in TDR behind the first
    EXPECT_EQ(sci.read8(SSR1) & (ssr::TDRE | ssr::TEND), 0);
    run();
    ASSERT_EQ(sent.size(), 1u);
    // Ten bits of 1664 states take 16640. The second character starts when the first ends, with no
    // gap, so it is due at 1000 + 33280.
    EXPECT_EQ(sent[0], (std::pair<States, int>{1000 + 16640, 0x41}));
    // The second byte has moved to the shift register: TDR is free again, but TEND stays 0 until a
    // character ends with nothing waiting behind it.
    EXPECT_EQ(sci.read8(SSR1) & (ssr::TDRE | ssr::TEND), ssr::TDRE);
    run();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (std::pair<States, int>{1000 + 2 * 16640, 0x42}));
    EXPECT_EQ(sci.read8(SSR1) & (ssr::TDRE | ssr::TEND), ssr::TDRE | ssr::TEND);
}

TEST_F(SciFixture, SevenBitCharactersAsAnEightNOneReceiverSeesThem)
{
    setup();
    // The receiver takes the bit after the seven data bits as bit 7. Without parity that is the
    // stop bit, 1, so 0x41 is seen as 0xC1. The two 1 bits of 0x41 give parity 0 when even (0x41)
    // and 1 when odd (0xC1).
    const std::pair<std::uint8_t, int> cases[] = {{0x40, 0xC1}, {0x60, 0x41}, {0x70, 0xC1}};
    for (auto [smr, seen] : cases) {
        sci.write8(SMR1, smr);
        sci.write8(TDR1, 0x41); // two 1 bits
        clear(ssr::TDRE);
        run();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().second, seen) << "SMR " << int(smr);
    }
}

TEST_F(SciFixture, NothingLeavesWithTransmitterOff)
{
    sci.write8(BRR1, 51);
    sci.write8(TDR1, 0x41);
    // The byte is released but stays in TDR: with the transmitter off no end of character is
    // scheduled.
    clear(ssr::TDRE);
    EXPECT_EQ(sched.next_time(), never);
    sci.write8(SCR1, 0x20); // enabling the transmitter sends the waiting byte
    run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, 0x41);
}

} // namespace
} // namespace board

namespace board {
namespace {

// The channel reports ERI, RXI, TXI and TEI to the interrupt controller
// whenever its flags or enables change (no one asks it).
TEST_F(SciFixture, RequestLinesFollowFlagsAndEnables)
{
    // The four requests sit on consecutive vectors from vec::sci1: 0 is ERI, 1 RXI, 2 TXI and 3
    // TEI.
    auto line = [&](unsigned k) { return intc.requested(vec::sci1 + k); };
    setup();
    EXPECT_FALSE(line(0) || line(1) || line(2) || line(3));
    sci.write8(SCR1, 0x30 | scr::TIE);    // TDRE is 1 after reset: TXI at once
    EXPECT_TRUE(line(2));
    sci.write8(SCR1, 0x30 | scr::TEIE);   // TEND too: TEI, TXI gone
    EXPECT_FALSE(line(2));
    EXPECT_TRUE(line(3));
    // RIE enables both RXI and ERI, so the same setting serves the good byte and the framing error
    // below.
    sci.write8(SCR1, 0x30 | scr::RIE);
    EXPECT_FALSE(line(3));
    sci.line_receive('a', 9615);          // RDRF: RXI
    EXPECT_TRUE(line(1));
    clear(ssr::RDRF);
    EXPECT_FALSE(line(1));
    sci.line_receive('b', 4800);          // wrong rate: FER, ERI
    EXPECT_TRUE(line(0));
    // Reset clears the flags and enables, and has to withdraw the pending ERI as well.
    sci.reset();
    EXPECT_FALSE(line(0) || line(1) || line(2) || line(3));
}

} // namespace
} // namespace board

#include "ports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace board {
namespace {

struct Output {
    States when;
    std::string port;
    unsigned value;
};

struct PortsFixture : ::testing::Test {
    Scheduler sched;
    Trace trace;
    InterruptController intc{trace};
    Ports ports{sched, trace, intc};
    std::vector<Output> log;
    PortsFixture()
    {
        trace.capture();
        intc.reset();
        ports.on_output = [this](States t, const char* p, std::uint8_t v) { log.push_back({t, p, v}); };
    }
    bool set_pin(const std::string& text, std::string& error)
    {
        PinLevel pin{};
        if (!parse_pin_level(text, pin, error))
            return false;
        ports.set_input(pin);
        return true;
    }
};

TEST_F(PortsFixture, ResetValuesAndReadRules)
{
    // DR reads of every port after reset: all inputs, pins pulled up, unused bits 1.
    const struct {
        std::uint32_t addr;
        unsigned value;
    } table[] = {
        {0xFFFFC2, 0xFF}, {0xFFFFC3, 0xFF}, {0xFFFFC6, 0xFF}, {0xFFFFC7, 0xFF}, {0xFFFFCA, 0xFF},
        {0xFFFFCB, 0xFF}, {0xFFFFCE, 0xFF}, {0xFFFFCF, 0xFF}, {0xFFFFD2, 0xFF}, {0xFFFFD3, 0xFF},
        {0xFFFFD6, 0xFF},
        {0xFFFFC0, 0xFF}, {0xFFFFD4, 0xFF},   // DDRs are write-only: read 1s
        {0xFFFFD8, 0x00}, {0xFFFFDA, 0x00}, {0xFFFFDB, 0xF0},   // P2PCR, P4PCR, P5PCR
    };
    for (auto& e : table)
        EXPECT_EQ(ports.read8(e.addr), e.value) << std::hex << e.addr;
    // P4: low nibble outputs. Output bits read DR, input bits the pin.
    std::string error;
    ASSERT_TRUE(set_pin("P4.0=0", error));
    ASSERT_TRUE(set_pin("p4.7=0", error));
    EXPECT_EQ(ports.read8(0xFFFFC7), 0x7E);
    ports.write8(0xFFFFC5, 0x0F);   // P4DDR
    ports.write8(0xFFFFC7, 0xA5);   // P4DR
    EXPECT_EQ(ports.read8(0xFFFFC7), 0x75);   // 0111 (pins: bit 7 low) 0101 (DR)
    // P5 has four bits: the upper ones read 1 whatever is written.
    ports.write8(0xFFFFC8, 0x0F);
    ports.write8(0xFFFFCA, 0x00);
    EXPECT_EQ(ports.read8(0xFFFFCA), 0xF0);
    // P7 is input only.
    ports.write8(0xFFFFCE, 0x00);
    EXPECT_EQ(ports.read8(0xFFFFCE), 0xFF);
}

TEST_F(PortsFixture, OutputChangesAreLoggedWithTheirTime)
{
    sched.set_now(100);
    ports.write8(0xFFFFD3, 0x00);   // PADR 0 while all inputs: no pin changes
    EXPECT_TRUE(log.empty());
    ports.write8(0xFFFFD1, 0x01);   // PA0 output, DR 0: the pin goes low
    sched.set_now(250);
    ports.write8(0xFFFFD3, 0x01);
    ports.write8(0xFFFFD3, 0x01);   // no change: nothing logged
    sched.set_now(400);
    ports.drive(PA, 2, true, false, 390);   // the ITU takes PA2
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].when, 100u);
    EXPECT_EQ(log[0].port, "PA");
    EXPECT_EQ(log[0].value, 0xFEu);
    EXPECT_EQ(log[1].when, 250u);
    EXPECT_EQ(log[1].value, 0xFFu);
    EXPECT_EQ(log[2].when, 390u);
    EXPECT_EQ(log[2].value, 0xFBu);
    EXPECT_NE(trace.captured().find("100 port PA pins 0xfe"), std::string::npos);
}

TEST_F(PortsFixture, IrqPinsFollowInputsAndOutputs)
{
    std::string error;
    intc.write8(0xFFFFF4, 0x3F);    // ISCR: every IRQ on the falling edge
    ASSERT_TRUE(set_pin("P8.2=0", error));
    EXPECT_EQ(intc.read8(0xFFFFF6), 0x04);   // ISR: IRQ2
    ports.write8(0xFFFFD0, 0x10);   // P9DDR: P9.4 (IRQ4) output, DR 0
    EXPECT_EQ(intc.read8(0xFFFFF6), 0x14);   // and IRQ4
}

TEST_F(PortsFixture, PinLevels)
{
    const char* bad[] = {"P4.0", "P4.0=2", "P4.8=0", "PC.0=0", "P0.1=1", "P5.4=0", "P4.0=01", "", "4.0=0"};
    std::string error;
    for (const char* s : bad) {
        EXPECT_FALSE(set_pin(s, error)) << s;
        EXPECT_NE(error.find("bad pin"), std::string::npos) << s;
    }
    EXPECT_TRUE(set_pin("PB.7=0", error));
    EXPECT_EQ(ports.pins(PB), 0x7F);
}

} // namespace
} // namespace board

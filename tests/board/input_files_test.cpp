// The text files of inputs during a run: --pin-file and --analog-file lines,
// and --analog values.
#include "analog_inputs.h"
#include "pin_file.h"
#include "ports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace board {
namespace {

// Times may be decimal or 0x hex, names in either case, fields split by spaces or a tab, and a
// line may end in CR LF. 0x200 is 512, so the last two lines share one time: equal times are
// accepted and keep their file order.
TEST(PinFile, ReadsPortBitsAndNmiInTimeOrder)
{
    std::vector<PinChange> c;
    std::string error;
    ASSERT_TRUE(parse_pin_file("p.txt", "# a button\n100 NMI=0\n\n200\tnmi=1\r\n0x200 p8.2=0\n512  PA.7=1\n", c, error))
        << error;
    // Stops the test here on a wrong count, since the checks below index c[0] to c[3].
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].at, 100u);
    EXPECT_EQ(c[0].port, nmi_pin);
    EXPECT_FALSE(c[0].level);
    EXPECT_EQ(c[1].port, nmi_pin);
    EXPECT_TRUE(c[1].level);
    EXPECT_EQ(c[2].at, 512u);
    EXPECT_EQ(c[2].port, P8);
    EXPECT_EQ(c[2].bit, 2u);
    EXPECT_EQ(c[3].port, PA);
    EXPECT_EQ(c[3].bit, 7u);
    EXPECT_TRUE(c[3].level);
}

// Which message comes back depends on how far a line gets: two fields first, then the time, then
// the pin. P8.8 fails as a form because bits end at 7, while P8.5 is well formed but names a bit
// that port lacks, so it has its own message.
TEST(PinFile, BadLinesGiveTheFileAndLine)
{
    const struct {
        const char* text;
        const char* error;
    } table[] = {
        {"100 NMI=0 extra\n", "p.txt:1: expected \"STATES PIN=LEVEL\", e.g. \"160000 NMI=0\""},
        {"100\n", "p.txt:1: expected \"STATES PIN=LEVEL\", e.g. \"160000 NMI=0\""},
        {"# x\n-5 NMI=0\n", "p.txt:2: bad time '-5' (states from power-on)"},
        {"1.5 NMI=0\n", "p.txt:1: bad time '1.5' (states from power-on)"},
        {"10 NMI=0\n5 NMI=1\n", "p.txt:2: time 5 goes back (the lines are in time order)"},
        {"10 NMI=2\n", "p.txt:1: bad pin 'NMI=2' (NMI=0 or NMI=1)"},
        {"10 P8.0\n", "p.txt:1: bad pin 'P8.0' (PORT.BIT=0 or 1, e.g. P4.0=0; ports P1-P9, PA, PB)"},
        {"10 PC.0=1\n", "p.txt:1: bad pin 'PC.0=1' (PORT.BIT=0 or 1, e.g. P4.0=0; ports P1-P9, PA, PB)"},
        {"10 P8.8=1\n", "p.txt:1: bad pin 'P8.8=1' (PORT.BIT=0 or 1, e.g. P4.0=0; ports P1-P9, PA, PB)"},
        {"10 P8.5=1\n", "p.txt:1: bad pin 'P8.5=1': P8 has no bit 5"},
        {"10 NMI=01\n", "p.txt:1: bad pin 'NMI=01' (NMI=0 or NMI=1)"},
        {"10 NMI\n", "p.txt:1: bad pin 'NMI' (NMI=0 or NMI=1)"},
    };
    for (auto& e : table) {
        std::vector<PinChange> c;
        std::string error;
        EXPECT_FALSE(parse_pin_file("p.txt", e.text, c, error)) << e.text;
        EXPECT_EQ(error, e.error) << e.text;
    }
}

// The 5.0 argument is AVref and the limit is inclusive: "an7 5" is accepted at exactly 5 V.
TEST(AnalogFile, ReadsChannelsAndVolts)
{
    std::vector<AnalogChange> c;
    std::string error;
    ASSERT_TRUE(parse_analog_file("a.txt", "0 AN0 1.25\n# later\n1000 an7 5\n1000 AN3 0.0\n", 5.0, c, error))
        << error;
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].channel, 0u);
    EXPECT_DOUBLE_EQ(c[0].volts, 1.25);
    EXPECT_EQ(c[1].at, 1000u);
    EXPECT_EQ(c[1].channel, 7u);
    EXPECT_DOUBLE_EQ(c[1].volts, 5.0);
    EXPECT_EQ(c[2].channel, 3u);
}

TEST(AnalogFile, BadLinesGiveTheFileAndLine)
{
    const struct {
        const char* text;
        double avref;
        const char* error;
    } table[] = {
        {"0 AN0\n", 5, "a.txt:1: expected \"STATES CHANNEL VOLTS\", e.g. \"160000 AN0 2.5\""},
        {"x AN0 1\n", 5, "a.txt:1: bad time 'x' (states from power-on)"},
        {"0 AN8 1\n", 5, "a.txt:1: bad channel 'AN8' (AN0 to AN7)"},
        {"0 0 1\n", 5, "a.txt:1: bad channel '0' (AN0 to AN7)"},
        {"0 AN1 1V\n", 5, "a.txt:1: bad voltage '1V'"},
        {"0 AN1 -1\n", 5, "a.txt:1: bad voltage '-1'"},
        {"0 AN1 1\n\n0 AN1 5.01\n", 5, "a.txt:3: input of 5.01 V outside 0 to AVref (5 V)"},
        {"0 AN1 3.4\n", 3.3, "a.txt:1: input of 3.4 V outside 0 to AVref (3.3 V)"},
        {"9 AN1 1\n8 AN1 1\n", 5, "a.txt:2: time 8 goes back (the lines are in time order)"},
    };
    // A fresh list and error for each row, so no result carries over from the row before.
    for (auto& e : table) {
        std::vector<AnalogChange> c;
        std::string error;
        EXPECT_FALSE(parse_analog_file("a.txt", e.text, e.avref, c, error)) << e.text;
        EXPECT_EQ(error, e.error) << e.text;
    }
}

TEST(AnalogInput, ChannelEqualsVolts)
{
    AnalogChange c;
    std::string error;
    ASSERT_TRUE(parse_analog_input("AN5=2.75", c, error));
    EXPECT_EQ(c.channel, 5u);
    EXPECT_DOUBLE_EQ(c.volts, 2.75);
    // Whichever part is wrong, the message is the same and quotes the whole argument.
    for (const char* bad : {"AN5", "AN5=", "AN9=1", "A5=1", "AN5=x", "=1", "AN5=-1"}) {
        EXPECT_FALSE(parse_analog_input(bad, c, error)) << bad;
        EXPECT_EQ(error, std::string("bad analog input '") + bad + "' (ANn=VOLTS, n 0 to 7, e.g. AN0=1.25)");
    }
}

} // namespace
} // namespace board

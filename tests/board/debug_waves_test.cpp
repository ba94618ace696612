// What --vcd records from a running board: run_blink's ITU0 compare match
// every 160,000 states toggles TIOCA0 (PA2), its IMIA0 handler toggles PA0
// and is a high pulse from entry to RTE; pins set from outside show; SCI1's
// lines carry the frames of run_greet, both ways.
#include "board_rig.h"
#include "debug/wave_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unistd.h>

namespace board {
namespace {

// A VCD as wire name -> (time, level) changes, after the initial level.
struct Waves {
    std::map<std::string, std::vector<std::pair<States, int>>> changes;
    std::map<std::string, std::string> scope_of;
    explicit Waves(const std::string& text)
    {
        std::istringstream in(text);
        std::string line, scope;
        std::map<std::string, std::string> name_of;
        States t = 0;
        bool initial = false;
        while (std::getline(in, line)) {
            char a[64], b[64];
            if (line == "$dumpvars" || (initial && line == "$end"))
                initial = line == "$dumpvars";
            else if (initial)
                continue;
            else if (std::sscanf(line.c_str(), "$scope module %63s $end", a) == 1)
                scope = a;
            else if (std::sscanf(line.c_str(), "$var wire 1 %63s %63s $end", a, b) == 2) {
                name_of[a] = b;
                scope_of[b] = scope;
            } else if (line[0] == '#')
                t = std::stoull(line.substr(1));
            else if ((line[0] == '0' || line[0] == '1') && name_of.count(line.substr(1)))
                changes[name_of[line.substr(1)]].push_back({t, line[0] - '0'});
        }
    }
    bool has(const std::string& wire) const { return changes.count(wire) != 0; }
    const std::vector<std::pair<States, int>>& of(const std::string& wire) { return changes[wire]; }
};

struct RecordedRun {
    Trace trace;
    std::unique_ptr<Board> board;
    VcdWriter vcd{16e6};
    std::unique_ptr<WaveRecorder> waves;
    std::vector<std::uint8_t> got;

    RecordedRun(const std::string& program, const std::vector<std::string>& pins)
    {
        BoardConfig config;
        config.exit_on_sleep = true;
        config.time_limit = 2'000'000;
        board = std::make_unique<Board>(config, trace);
        board->sci1_end().receive = [this](std::uint8_t b) { got.push_back(b); };
        board->sci1_end().set_baud(9600);
        EXPECT_TRUE(vcd.open());
        waves = std::make_unique<WaveRecorder>(*board, vcd);
        std::string error;
        for (const std::string& pin : pins) {
            PinLevel level{};
            EXPECT_TRUE(parse_pin_level(pin, level, error)) << error;
            board->ports().set_input(level);
        }
        std::vector<std::uint8_t> image = load_test_program(program);
        std::copy(image.begin(), image.end(), board->flash().cells().begin());
        board->set_mode(ChipMode::run);
        board->power_on();
    }
    void run_to_end()
    {
        while (board->end_status() < 0 && board->run(board->now() + 100000) != Board::Run::idle) {
        }
    }
    std::string finish()
    {
        char path[] = "/tmp/h8wavesXXXXXX";
        ::close(mkstemp(path));
        SideFile out;
        EXPECT_TRUE(out.open(path, "--vcd"));
        EXPECT_TRUE(vcd.finish(out, board->now()));
        EXPECT_TRUE(out.close());
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path);
        return text;
    }
};

TEST(Waves, TimerOutputInterruptAndPins)
{
    RecordedRun r("run_blink", {"P4.3=0", "P7.1=1"});
    // As from --pin-file: an input that changes during the run.
    r.board->add_pin_changes({{100000, P4, 2, false}, {250000, P4, 2, true}});
    r.run_to_end();
    EXPECT_EQ(r.board->end_status(), 5);
    std::string text = r.finish();
    Waves w(text);
    EXPECT_EQ(w.scope_of["TIOCA0"], "itu");
    EXPECT_EQ(w.scope_of["PA2"], "PA");
    EXPECT_EQ(w.scope_of["IMIA0"], "interrupts");
    EXPECT_EQ(w.scope_of["P43"], "P4");
    EXPECT_EQ(w.scope_of["P71"], "P7");   // set to the level it has anyway
    EXPECT_FALSE(w.has("P43")) << "its level never changes after the start";
    EXPECT_NE(text.find("$var wire 1 % P43 $end"), std::string::npos) << text.substr(0, 800);
    EXPECT_EQ(w.scope_of.count("PA1"), 0u) << "an input nothing touches";
    EXPECT_EQ(w.of("P42"), (std::vector<std::pair<States, int>>{{100000, 0}, {250000, 1}}));
    EXPECT_EQ(w.scope_of.count("PB0"), 0u);

    // TIOCA0 and its pin PA2 toggle at each compare match, 160,000 apart.
    const auto& tioc = w.of("TIOCA0");
    ASSERT_GE(tioc.size(), 5u) << text;
    for (std::size_t i = 1; i < tioc.size(); ++i) {
        EXPECT_EQ(tioc[i].first - tioc[i - 1].first, 160000u);
        EXPECT_NE(tioc[i].second, tioc[i - 1].second);
    }
    EXPECT_EQ(w.of("PA2").back(), tioc.back());
    // IMIA0: five entries; four RTEs (the fifth handler sleeps in it).
    const auto& imia = w.of("IMIA0");
    ASSERT_EQ(imia.size(), 9u) << text;
    for (std::size_t i = 0; i < imia.size(); ++i)
        EXPECT_EQ(imia[i].second, i % 2 == 0 ? 1 : 0);
    // Each entry follows its compare match; PA0 changes inside the pulse.
    const auto& pa0 = w.of("PA0");
    ASSERT_EQ(pa0.size(), 1u + 5u);   // made an output (low), five toggles
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_GE(imia[2 * k].first, tioc[k].first);
        EXPECT_GT(pa0[k + 1].first, imia[2 * k].first);
        EXPECT_LT(pa0[k + 1].first, imia[2 * k + 1].first);
    }
}

TEST(Waves, ResetEndsTheInterruptsBeingServed)
{
    RecordedRun r("run_blink", {});
    // Into the fifth handler, which sleeps with the interrupt's wire high.
    r.run_to_end();
    States at = r.board->now();
    r.board->reset_chip(ResetCause::reset_pin);
    Waves w(r.finish());
    const auto& imia = w.of("IMIA0");
    ASSERT_EQ(imia.size(), 10u);
    EXPECT_EQ(imia.back(), std::make_pair(at, 0));
}

// A frame on a wire, sampled in the middle of each bit (8N1).
int decode_at(const std::vector<std::pair<States, int>>& ch, States start, double bit)
{
    auto level = [&ch](double t) {
        int v = 1;
        for (const auto& c : ch)
            if (static_cast<double>(c.first) <= t)
                v = c.second;
        return v;
    };
    int byte = 0;
    for (int i = 0; i < 8; ++i)
        byte |= level(static_cast<double>(start) + (i + 1.5) * bit) << i;
    return level(static_cast<double>(start) + 9.5 * bit) == 1 ? byte : -1;
}
std::string decode(const std::vector<std::pair<States, int>>& ch, double bit)
{
    std::string text;
    States busy_until = 0;
    for (std::size_t i = 0; i < ch.size(); ++i)
        if (ch[i].second == 0 && ch[i].first >= busy_until) {
            text += static_cast<char>(decode_at(ch, ch[i].first, bit));
            busy_until = ch[i].first + static_cast<States>(9.5 * bit);
        }
    return text;
}

TEST(Waves, SerialLinesBothWays)
{
    RecordedRun r("run_greet", {});
    while (r.got.size() < 6 && r.board->now() < 1'000'000)
        r.board->run(r.board->now() + 10000);
    std::vector<std::uint8_t> send = {'a', 'B', 'q'};
    r.board->sci1_end().send(send.data(), send.size(), 9600);
    r.run_to_end();
    Waves w(r.finish());
    EXPECT_EQ(decode(w.of("TxD1"), 1664), "hello\nAb") << "9615 baud: 1664 states a bit";
    EXPECT_EQ(decode(w.of("RxD1"), 16e6 / 9600), "aBq");
    EXPECT_TRUE(w.of("TxD0").empty());
}

} // namespace
} // namespace board

/*
 * Runs the target programs on the simulated board and records what they do: bytes sent to the
 * host, times and registers at watched labels, and the lowest stack pointer. The constructor
 * installs the recording callbacks and powers the board on; boot, start_firmware or
 * start_write_program then sets a program going. Tests send bytes and advance simulated time
 * through run_until, on which run_for and receive are built. Marks are kept by address, and labels
 * are translated through the symbols that watch has registered.
 */
#include "target_board.h"

#include "target_payload.h"

#include <algorithm>
#include <sstream>

namespace {
board::BoardConfig traced(board::BoardConfig c)
{
    c.erase_ms = 1; // the boot ROM's erase of a blank flash is skipped anyway
    return c;
}
} // namespace

// The callbacks hold this object's address, so it must stay where it was built.
target_board::target_board(const board::BoardConfig &config)
    : board(traced(config), trace),
      firmware_listing(read_listing(TARN_TARGET_LISTINGS "/writer_firmware.lst")),
      write_program_listing(read_listing(TARN_TARGET_LISTINGS "/write_program.lst"))
{
    trace.capture();
    board.sci1_end().receive = [this](std::uint8_t b) {
        to_host.push_back(b);
        to_host_at.push_back(board.now());
    };
    board.cpu().set_hook([this](h8::Cpu &cpu, std::uint32_t pc) {
        auto it = watched_.find(pc);
        if (it != watched_.end()) {
            marks_[pc].push_back(board.now());
            std::array<std::uint32_t, 8> regs;
            std::copy(std::begin(cpu.er), std::end(cpu.er), regs.begin());
            mark_registers_[pc].push_back(regs);
        }
        // The flag is set further down, so ER7 counts only from the instruction after the
        // firmware's first; earlier programs' stacks are left out.
        if (firmware_running_ && cpu.er[7] < lowest_sp)
            lowest_sp = cpu.er[7];
        // The write-program starts at this address too, so the pc alone does not tell them apart.
        // The firmware's labels must be registered and its first two bytes must be in RAM.
        if (!firmware_running_ && pc == load_address && symbols_.count("firmware_start") &&
            board.bus().peek(load_address) == writer_firmware.bytes[0] &&
            board.bus().peek(load_address + 1) == writer_firmware.bytes[1])
            firmware_running_ = true;
    });
    board.power_on();
}

void target_board::watch(const listing &l, std::int32_t shift, const std::string &suffix)
{
    for (const auto &[name, addr] : l.symbols) {
        // Names starting with '.' are sections, not labels.
        if (name.empty() || name[0] == '.')
            continue;
        const std::uint32_t at = static_cast<std::uint32_t>(addr + shift);
        watched_[at] = name + suffix;
        symbols_[name + suffix] = at;
    }
}

// An unknown label gives 0, so marks and mark_registers then look under address 0 instead of
// failing.
std::uint32_t target_board::symbol(const std::string &label) const
{
    auto it = symbols_.find(label);
    return it == symbols_.end() ? 0 : it->second;
}

// The returned list is the live one: it grows as the board runs, and clear_marks ends its life.
// Labels of two programs at the same address share one list.
const std::vector<board::States> &target_board::marks(const std::string &label)
{
    return marks_[symbol(label)];
}

const std::vector<std::array<std::uint32_t, 8>> &target_board::mark_registers(const std::string &label)
{
    return mark_registers_[symbol(label)];
}

void target_board::clear_marks()
{
    marks_.clear();
    mark_registers_.clear();
}

void target_board::start_firmware(std::uint8_t brr)
{
    watch(firmware_listing);
    board.boot_rom().stop();
    for (std::int32_t i = 0; i < writer_firmware.length; ++i)
        board.bus().poke(load_address + i, writer_firmware.bytes[i]);
    board::Sci &sci = board.sci1();
    sci.write_reg(board::Sci::SMR, 0x00);
    sci.write_reg(board::Sci::BRR, brr);
    sci.write_reg(board::Sci::SCR, 0x30);
    // With BRR1 = 12 the host keeps tarn's nominal 38400 baud against the chip's 38462, about
    // 0.16% apart. For another value it takes the chip's exact rate, so BRR must be written first.
    board.sci1_end().set_baud(brr == 12 ? writer_baud : sci.baud());
    board.start_program(load_address);
}

void target_board::start_write_program(std::uint8_t brr)
{
    watch(write_program_listing);
    // The copy lies 100 bytes lower: a label at 0xFFF326 is also watched at 0xFFF2C2.
    watch(write_program_listing, -100, "@copy");
    board.boot_rom().stop();
    for (std::int32_t i = 0; i < write_program.length; ++i)
        board.bus().poke(load_address + i, write_program.bytes[i]);
    board::Sci &sci = board.sci1();
    sci.write_reg(board::Sci::SMR, 0x00);
    sci.write_reg(board::Sci::BRR, brr);
    sci.write_reg(board::Sci::SCR, 0x30);
    board.start_program(load_address);
}

bool target_board::boot(const std::vector<std::uint8_t> &after)
{
    watch(write_program_listing);
    board.sci1_end().set_baud(boot_baud);
    const std::vector<std::uint8_t> zeros(64, 0x00);
    // Synchronisation: blocks of 0x00 until the boot ROM answers.
    for (int pass = 0; to_host.empty(); ++pass) {
        if (pass == 50) {
            failure = "no answer to the 0x00 blocks";
            return false;
        }
        send(zeros, boot_baud);
        // At 16 MHz and 9600 baud a 10-bit character takes about 16,667 states, so 20,000 for each
        // of the 64 leaves some margin.
        run_until([&] { return !to_host.empty(); }, 64 * 20000);
    }
    run_for(200000); // the rest of the block drains
    to_host.clear();
    send({0x55}, boot_baud);
    for (;;) {
        auto b = receive(1, 5'000'000);
        if (b.empty()) {
            failure = "no answer to 0x55";
            return false;
        }
        if (b[0] == 0xAA)
            break;
        // Answers to the earlier 0x00 blocks may still trail in and are passed over; other values
        // end the boot.
        if (b[0] != 0x00) {
            failure = "unexpected answer to 0x55";
            return false;
        }
    }
    const std::int32_t n1 = write_program.length;
    // The count goes high byte first: 300 would be sent as 0x01, 0x2C.
    std::vector<std::uint8_t> upload = {static_cast<std::uint8_t>(n1 >> 8),
                                        static_cast<std::uint8_t>(n1)};
    upload.insert(upload.end(), write_program.bytes, write_program.bytes + n1);
    for (std::uint8_t b : upload) {
        send({b}, boot_baud);
        // Waiting for a byte back after each one sent keeps the upload from running ahead of the
        // chip.
        if (receive(1, 2'000'000).size() != 1) {
            failure = "no echo";
            return false;
        }
    }
    // The erase gets 100,000,000 states, 6.25 s at 16 MHz.
    auto end = receive(1, 100'000'000);
    if (end.size() != 1 || end[0] != 0xAA) {
        failure = "no erase-end byte 0xAA";
        return false;
    }
    // tarn switches its rate and pauses 100 ms (1,600,000 states) before
    // the firmware goes out.
    board.sci1_end().set_baud(writer_baud);
    // Registering these labels only now keeps the write-program's own start from being taken for
    // the firmware's.
    watch(firmware_listing);
    run_for(1'600'000);
    const std::int32_t n2 = writer_firmware.length;
    std::vector<std::uint8_t> fw = {static_cast<std::uint8_t>(n2 >> 8), static_cast<std::uint8_t>(n2)};
    fw.insert(fw.end(), writer_firmware.bytes, writer_firmware.bytes + n2);
    fw.insert(fw.end(), after.begin(), after.end());
    // Success means the bytes were handed to the line; the firmware has yet to receive them and
    // start.
    send(fw, writer_baud);
    return true;
}

void target_board::send(const std::vector<std::uint8_t> &bytes, double baud)
{
    board.sci1_end().send(bytes.data(), bytes.size(), baud);
}

bool target_board::run_until(const std::function<bool()> &done, board::States budget)
{
    const board::States end = board.now() + budget;
    // The condition is tested before the clock, so one that comes true right at the deadline still
    // succeeds. It is tested only between steps of up to 20,000 states, so the board may run on a
    // little past the moment it came true.
    while (!done()) {
        if (board.now() >= end)
            return false;
        const board::States step = std::min<board::States>(end - board.now(), 20000);
        if (board.run(board.now() + step) == board::Board::Run::idle) {
            if (done())
                return true;
            // Nothing happens without new input: the CPU only polls.
            board.idle_advance(end);
            return done();
        }
    }
    return true;
}

void target_board::run_for(board::States states)
{
    run_until([] { return false; }, states);
}

std::vector<std::uint8_t> target_board::receive(std::size_t n, board::States budget)
{
    // Bytes that arrived before the call are not returned. Those arriving in the same step as the
    // last one wanted are, so the result can be longer than n.
    const std::size_t start = to_host.size();
    run_until([&] { return to_host.size() >= start + n; }, budget);
    return std::vector<std::uint8_t>(to_host.begin() + start, to_host.end());
}

// Parses the whole captured trace again on each call. Events at exactly t are included, and an
// empty source matches every source.
std::vector<trace_event> target_board::events_since(board::States t, const std::string &source) const
{
    std::vector<trace_event> out;
    std::istringstream lines(trace.captured());
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        trace_event e;
        words >> e.at >> e.source;
        if (e.at < t || (!source.empty() && e.source != source))
            continue;
        std::getline(words >> std::ws, e.text);
        out.push_back(e);
    }
    return out;
}

std::vector<trace_event> target_board::events(const std::string &source) const
{
    return events_since(0, source);
}

/*
 * Loads a program's symbols and flash image onto a simulated board and runs it in counted states.
 * A hook on the CPU watches for the address of exit_sleep and sets at_exit_ with the time; the run
 * loops stop on that flag. call and run_program clear the flag before starting, so one object can
 * serve several runs.
 */
#include "kit_board.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {
// RAM is used from ram_start up to, but not including, stack_top: 0x1000 = 4096 bytes.
constexpr std::uint32_t stack_top = 0xFFFF10;
constexpr std::uint32_t ram_start = 0xFFEF10;

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

std::string c_examples_dir() { return TARN_C_EXAMPLES_DIR; }

kit_board::kit_board(const std::string& program) : board(board::BoardConfig{}, trace)
{
    std::ifstream sym(c_examples_dir() + "/" + program + ".sym");
    if (!sym)
        throw std::runtime_error("no symbols for " + program);
    std::string line;
    while (std::getline(sym, line)) {
        std::istringstream f(line);
        std::string addr, kind, name;
        // Lines with fewer than three words are skipped, such as nm's undefined symbols, which
        // have no address. A name that occurs twice keeps its last address.
        if (f >> addr >> kind >> name)
            symbols_[name] = static_cast<std::uint32_t>(std::stoull(addr, nullptr, 16));
    }
    exit_sleep_ = symbol("exit_sleep");

    // This callback and the CPU hook below capture `this`, so the object must stay at its address
    // while the board is in use.
    board.sci1_end().receive = [this](std::uint8_t b) { to_host.push_back(b); };
    board.sci1_end().set_baud(9600);
    board.power_on();
    board.boot_rom().stop();
    auto image = read_file(c_examples_dir() + "/" + program + ".bin");
    if (image.size() > board::flash_size)
        throw std::runtime_error(program + ".bin is larger than the flash");
    std::copy(image.begin(), image.end(), board.flash().cells().begin());
    // The image was copied straight into the flash cells, not through the bus, so the bus is told
    // that the whole flash changed.
    board.bus().invalidate(0, board::flash_size - 1);
    // RAM is not cleared by a reset: start from a pattern, so that code
    // relying on zeroed RAM fails here.
    std::vector<std::uint8_t> pattern(stack_top - ram_start, 0xA5);
    board.bus().poke(ram_start, pattern.data(), pattern.size());
    board.cpu().set_hook([this](h8::Cpu&, std::uint32_t pc) {
        // Only the first arrival counts: exit_seen_at keeps its time until at_exit_ is cleared for
        // another run.
        if (pc == exit_sleep_ && !at_exit_) {
            at_exit_ = true;
            exit_seen_at = board.now();
        }
    });
}

std::uint32_t kit_board::symbol(const std::string& name) const
{
    auto it = symbols_.find(name);
    if (it == symbols_.end())
        throw std::runtime_error("no symbol " + name);
    return it->second;
}

void kit_board::poke(std::uint32_t addr, const std::vector<std::uint8_t>& bytes)
{
    board.bus().poke(addr, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> kit_board::peek(std::uint32_t addr, std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = board.bus().peek(addr + static_cast<std::uint32_t>(i));
    return v;
}

kit_call kit_board::call(const std::string& name, std::uint32_t a0, std::uint32_t a1, std::uint32_t a2)
{
    h8::Cpu& cpu = board.cpu();
    cpu.er[0] = a0;
    cpu.er[1] = a1;
    cpu.er[2] = a2;
    // ER3 to ER6 get 0x0BAD0003 to 0x0BAD0006, so a test can see in the returned `er` whether the
    // routine preserved them.
    for (int i = 3; i < 7; ++i)
        cpu.er[i] = 0x0BAD0000u + static_cast<std::uint32_t>(i);
    // Builds the stack a caller would leave: ER7 points to 0xFFFF0C, where exit_sleep_ lies as a
    // four-byte return address, high byte first. The routine's return then lands on the hooked
    // address.
    cpu.er[7] = stack_top - 4;
    poke(stack_top - 4, {static_cast<std::uint8_t>(exit_sleep_ >> 24), static_cast<std::uint8_t>(exit_sleep_ >> 16),
                         static_cast<std::uint8_t>(exit_sleep_ >> 8), static_cast<std::uint8_t>(exit_sleep_)});
    at_exit_ = false;
    std::uint64_t start = board.now();
    board.start_program(symbol(name));
    // A routine that does not return is given up after 2,000,000 states, or sooner when the board
    // reports idle; `returned` is then false.
    std::uint64_t end = start + 2'000'000;
    while (!at_exit_ && board.now() < end)
        if (board.run(end) == board::Board::Run::idle)
            break;
    kit_call r;
    r.returned = at_exit_;
    r.states = exit_seen_at - start;
    r.er0 = cpu.er[0];
    std::copy(std::begin(cpu.er), std::end(cpu.er), r.er.begin());
    return r;
}

bool kit_board::run_program(std::uint64_t budget)
{
    std::uint32_t reset = 0;
    // The reset vector is the four bytes at address 0, high byte first: 00 00 01 00 gives 0x100.
    for (int i = 0; i < 4; ++i)
        reset = reset << 8 | board.bus().peek(static_cast<std::uint32_t>(i));
    at_exit_ = false;
    board.start_program(reset);
    run_for(budget);
    return at_exit_;
}

// Stops early at the program's end. After that, further calls return at once until call or
// run_program clears at_exit_.
void kit_board::run_for(std::uint64_t states)
{
    std::uint64_t end = board.now() + states;
    while (!at_exit_ && board.now() < end)
        if (board.run(end) == board::Board::Run::idle)
            break;
}

// The commands of the GDB remote serial protocol on the board: registers as
// GDB's h8300h architecture numbers them, memory through the Bus's backdoor,
// breakpoints in the CPU, and stepping and continuing. No sockets here (see
// gdb_server.h): a packet's payload in, a reply out.
#pragma once

#include "board.h"

#include <cstdint>
#include <string>
#include <vector>

namespace board::gdb {

// GDB's h8300h registers: ER0-ER6, SP, CCR, PC, cycles, tick, inst, each
// 4 bytes big-endian in the g packet (CCR in the low byte of its slot).
constexpr unsigned register_count = 13;
enum Reg : unsigned { reg_sp = 7, reg_ccr = 8, reg_pc = 9, reg_cycles = 10, reg_tick = 11, reg_inst = 12 };

class Stub {
public:
    Stub(Board& board, Trace& trace) : board_(board), trace_(trace) {}

    // What the server does after a packet.
    enum class Action {
        reply,    // send `reply`
        resume,   // send nothing now; run the board until a stop (then stop_reply())
        kill,     // end h8board
        detach,   // send `reply`, then drop the client and let the CPU run
    };
    Action handle(const std::string& packet, std::string& reply);

    // The client's "?" answer: why the CPU is held.
    const std::string& last_stop() const { return last_stop_; }
    // The CPU stopped while running: the reply for `r` (a breakpoint, the
    // end of the run, a fault), or "" while it runs on.
    // `interrupted`: the client sent 0x03.
    std::string stop_reply(Board::Run r, bool interrupted = false);
    // The run has ended and the client has been told (W): h8board may end.
    bool finished() const { return finished_; }
    // A new client: the CPU is held where it is, and the old client's
    // breakpoints and watchpoints are gone.
    void new_client();
    void drop_breakpoints();
    // Before the board runs on after a resume: with watchpoints set, the CPU
    // compares their bytes before every instruction and stops after the one
    // that changed them (only then does it run an instruction at a time).
    void begin_run();

private:
    std::string read_registers();
    bool write_registers(const std::string& hex);
    std::uint32_t reg(unsigned n);
    void set_reg(unsigned n, std::uint32_t v);
    std::string read_memory(const std::string& args);
    std::string write_memory(const std::string& args, bool binary);
    std::string breakpoint(const std::string& packet, bool insert);
    // c/s: the optional address to resume from; false when malformed.
    bool resume_address(const std::string& packet);
    // One instruction (or an interrupt entry), past a breakpoint at the PC.
    Board::Run step_one();
    std::string fault_signal();
    // s: one step, and why it stopped (a watched change, the end, a fault).
    std::string step_reply();
    static std::string watch_reply(std::uint32_t addr);
    // Write watchpoints (Z2) on RAM and flash, by comparing their bytes.
    struct Watch {
        std::uint32_t addr, len;
        std::string bytes;   // as last seen
    };
    std::string watchpoint(const std::string& packet, bool insert);
    std::string bytes_at(std::uint32_t addr, std::uint32_t len);
    // The first watched address whose bytes changed since last seen (all
    // brought up to date); false when none did.
    bool watch_changed(std::uint32_t& addr);
    void end_run();
    std::vector<Watch> watches_;
    bool watching_ = false;      // the comparing hook is in place
    h8::Cpu::Hook saved_hook_;   // the hook it stands in front of
    bool watch_hit_ = false;
    std::uint32_t hit_addr_ = 0;
    bool temp_break_ = false;    // the stop after a change is a breakpoint of its own
    std::uint32_t temp_break_at_ = 0;
    std::string malformed(const std::string& packet);

    Board& board_;
    Trace& trace_;
    std::string last_stop_ = "S05";
    bool fault_shown_ = false;
    bool finished_ = false;
    bool swbreak_ = false;   // the client takes "swbreak:" in stop replies
};

} // namespace board::gdb

/*
 * Answers one GDB packet at a time: handle() picks the command by the packet's first character,
 * reads hex arguments with hex_number() and fills in the reply, working directly on the board's
 * CPU and bus. A continue only prepares the run and returns resume; the outcome of that run goes
 * to stop_reply(), which takes the watchpoint hook out and keeps the answer for later '?' packets.
 * Watchpoints compare stored copies of the watched bytes with memory, so begin_run() refreshes the
 * copies before its hook starts comparing. When a breakpoint sits at the PC, a continue goes
 * through step_one() first, as a step does.
 */
#include "gdb_stub.h"

#include "gdb_packets.h"
#include "numbers.h"

#include <cstdio>
#include <cstdlib>

namespace board::gdb {

namespace {

// A hex number of up to 8 digits from s[pos] on, up to a byte of `ends`
// (or the end); pos moves past it. False when there is none or it is longer.
bool hex_number(const std::string& s, std::size_t& pos, std::uint32_t& v, const char* ends = "")
{
    std::size_t start = pos;
    v = 0;
    while (pos < s.size() && hex_digit_value(s[pos]) >= 0) {
        // A ninth digit is refused before the shift, so v cannot lose its top bits: "12345678"
        // passes, "123456789" fails.
        if (pos - start == 8)
            return false;
        v = v << 4 | static_cast<std::uint32_t>(hex_digit_value(s[pos]));
        ++pos;
    }
    if (pos == start)
        return false;
    if (pos == s.size())
        return true;
    // pos stays on the separator, which is why callers do ++pos to reach the next field. With the
    // default empty `ends`, only the end of the string is accepted after the digits.
    for (const char* e = ends; *e; ++e)
        if (s[pos] == *e)
            return true;
    return false;
}

// Decodes from s[pos] to the end, two digits a byte: "4a6F" gives 0x4A 0x6F, and nothing left
// gives an empty string and true. A bad digit leaves the bytes before it in out, so out counts
// only when the result is true.
bool hex_bytes(const std::string& s, std::size_t pos, std::string& out)
{
    if ((s.size() - pos) % 2)
        return false;
    out.clear();
    for (; pos < s.size(); pos += 2) {
        int hi = hex_digit_value(s[pos]), lo = hex_digit_value(s[pos + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi << 4 | lo);
    }
    return true;
}

// Leading zeros are kept, so each register fills a slot of the same width in the g reply.
void put_hex32(std::string& out, std::uint32_t v)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    out += text;
}

std::string hex_of(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Taken as unsigned char because a byte of 0x80 or more could otherwise be negative and index
    // in front of the table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A byte takes two hex digits in the reply, so half a packet is the most that fits.
constexpr std::size_t max_memory_reply = max_packet / 2;

} // namespace

std::uint32_t Stub::reg(unsigned n)
{
    h8::Cpu& cpu = board_.cpu();
    if (n <= reg_sp)
        return cpu.er[n];
    switch (n) {
    case reg_ccr: return cpu.ccr;
    case reg_pc: return cpu.pc & 0xFFFFFF;
    // Both counters are cut to 32 bits, the width of a register slot.
    case reg_cycles: return static_cast<std::uint32_t>(board_.now());
    case reg_inst: return static_cast<std::uint32_t>(cpu.instructions());
    default: return 0;   // tick: not kept
    }
}

void Stub::set_reg(unsigned n, std::uint32_t v)
{
    h8::Cpu& cpu = board_.cpu();
    if (n <= reg_sp)
        cpu.er[n] = v;
    else if (n == reg_ccr)
        cpu.ccr = static_cast<std::uint8_t>(v);
    else if (n == reg_pc)
        cpu.set_pc(v);
    // cycles, tick and inst are counters of the board: not written.
}

std::string Stub::read_registers()
{
    std::string out;
    for (unsigned n = 0; n < register_count; ++n)
        put_hex32(out, reg(n));
    return out;
}

// All or nothing: the values are parsed into v before the first register is set, so a malformed
// packet leaves the CPU as it was. The length must be exactly 13 * 8 = 104 digits.
bool Stub::write_registers(const std::string& hex)
{
    if (hex.size() != register_count * 8)
        return false;
    std::uint32_t v[register_count];
    for (unsigned n = 0; n < register_count; ++n) {
        std::size_t pos = n * 8;
        std::string one = hex.substr(pos, 8);
        std::size_t p = 0;
        if (!hex_number(one, p, v[n]) || p != 8)
            return false;
    }
    for (unsigned n = 0; n < register_count; ++n)
        set_reg(n, v[n]);
    return true;
}

// The one error reply shared by packets that cannot be parsed. E00, E02 and E03 are for
// well-formed packets that ask for something refused.
std::string Stub::malformed(const std::string& packet)
{
    trace_.log(board_.now(), "gdb", "malformed packet '%s'", printable(packet).c_str());
    return "E01";
}

std::string Stub::read_memory(const std::string& packet)
{
    std::size_t pos = 1;
    std::uint32_t addr = 0, len = 0;
    // hex_number() also accepts the end of the string, so pos is checked before ++pos: "m100" has
    // no length, and stepping on would go past its end.
    if (!hex_number(packet, pos, addr, ",") || pos == packet.size() || !hex_number(packet, ++pos, len) ||
        pos != packet.size())
        return malformed(packet);
    if (len > max_memory_reply)
        len = max_memory_reply;   // GDB asks again for the rest
    std::string bytes;
    // Addresses wrap at 24 bits: two bytes from 0xFFFFFF are that one and the one at 0.
    for (std::uint32_t i = 0; i < len; ++i)
        bytes += static_cast<char>(board_.bus().peek((addr + i) & 0xFFFFFF));
    return hex_of(bytes);
}

// M (hex digits) and X (escaped binary) differ only in how the data after the ':' is decoded. The
// size is compared after decoding, and before the first poke, so a rejected packet changes no
// memory. "M100,0:" is valid and writes nothing.
std::string Stub::write_memory(const std::string& packet, bool binary)
{
    std::size_t pos = 1;
    std::uint32_t addr = 0, len = 0;
    if (!hex_number(packet, pos, addr, ",") || pos == packet.size() || !hex_number(packet, ++pos, len, ":") ||
        pos == packet.size())
        return malformed(packet);
    ++pos;   // the ':'
    std::string data;
    if (binary)
        data = unescape(packet.substr(pos));
    else if (!hex_bytes(packet, pos, data))
        return malformed(packet);
    if (data.size() != len)
        return malformed(packet);
    for (std::uint32_t i = 0; i < len; ++i)
        board_.bus().poke((addr + i) & 0xFFFFFF, static_cast<std::uint8_t>(data[i]));
    return "OK";
}

// The empty reply is the protocol's way to say "not supported", as opposed to an error.
// "Z0,1000,2" sets a breakpoint at 0x1000; the kind, 2 here, must be there as a hex number but has
// no effect, and whatever follows a ';' after it is ignored.
std::string Stub::breakpoint(const std::string& packet, bool insert)
{
    // Z0/Z1: software and hardware breakpoints, both kept in the CPU. Read
    // and access watchpoints (Z3, Z4) are not supported.
    if (packet.size() < 2 || (packet[1] != '0' && packet[1] != '1'))
        return "";
    std::size_t pos = 3;
    std::uint32_t addr = 0, kind = 0;
    if (packet.size() < 4 || packet[2] != ',' || !hex_number(packet, pos, addr, ",;") || pos == packet.size() ||
        !hex_number(packet, ++pos, kind, ";"))
        return malformed(packet);
    if (addr & 1)
        return "E02";   // instructions start at even addresses
    if (insert)
        board_.cpu().set_breakpoint(addr);
    else
        board_.cpu().clear_breakpoint(addr);
    return "OK";
}

// Uses the same 24-bit wrap as read_memory(), so a watch that runs over 0xFFFFFF goes on at 0.
std::string Stub::bytes_at(std::uint32_t addr, std::uint32_t len)
{
    std::string out;
    for (std::uint32_t i = 0; i < len; ++i)
        out += static_cast<char>(board_.bus().peek((addr + i) & 0xFFFFFF));
    return out;
}

// The third field is the number of bytes to watch, 1 to 64. Removing needs the same address and
// length as setting did; a pair that is not found still gets OK.
std::string Stub::watchpoint(const std::string& packet, bool insert)
{
    std::size_t pos = 3;
    std::uint32_t addr = 0, len = 0;
    if (packet.size() < 4 || packet[2] != ',' || !hex_number(packet, pos, addr, ",") || pos == packet.size() ||
        !hex_number(packet, ++pos, len) || pos != packet.size() || len == 0 || len > 64)
        return malformed(packet);
    addr &= 0xFFFFFF;
    if (!insert) {
        for (auto it = watches_.begin(); it != watches_.end(); ++it)
            if (it->addr == addr && it->len == len) {
                // The loop must be left right after this, as erase() invalidates the iterator.
                watches_.erase(it);
                break;
            }
        return "OK";
    }
    // Only memory whose bytes can be read without side effects: a module's
    // registers change by themselves and some change when read.
    for (std::uint32_t i = 0; i < len; ++i) {
        // Checked byte by byte, since a range can begin in RAM and end in another region.
        h8::RegionKind kind = board_.bus().region_at((addr + i) & 0xFFFFFF).kind;
        if (kind != h8::RegionKind::ram && kind != h8::RegionKind::flash)
            return "E03";
    }
    watches_.push_back({addr, len, bytes_at(addr, len)});
    return "OK";
}

// Goes through the whole list even after a difference is found, so that every copy is current and
// the next call does not report the same change again. Callers also use it just for that refresh.
// addr is set only when the result is true: if the third byte of a watch at 0x2000 changed, it is
// 0x2002.
bool Stub::watch_changed(std::uint32_t& addr)
{
    bool changed = false;
    for (Watch& w : watches_) {
        std::string now = bytes_at(w.addr, w.len);
        if (now == w.bytes)
            continue;
        if (!changed) {
            for (std::uint32_t i = 0; i < w.len; ++i)
                if (now[i] != w.bytes[i]) {
                    addr = w.addr + i;
                    break;
                }
        }
        changed = true;
        w.bytes = now;
    }
    return changed;
}

// Does nothing when the hook is already in place; saving the hook again would store the comparing
// hook as its own predecessor.
void Stub::begin_run()
{
    if (watches_.empty() || watching_)
        return;
    // Bytes changed while the CPU was held, by GDB's own memory writes for instance, must not stop
    // the run at once.
    for (Watch& w : watches_)
        w.bytes = bytes_at(w.addr, w.len);
    h8::Cpu& cpu = board_.cpu();
    saved_hook_ = cpu.hook();
    watching_ = true;
    watch_hit_ = false;
    cpu.set_hook([this](h8::Cpu& c, std::uint32_t pc) {
        // watch_hit_ is tested first, so nothing is compared after a hit and hit_addr_ keeps its
        // value for stop_reply().
        if (!watch_hit_ && watch_changed(hit_addr_)) {
            // The instruction before changed them: stop before this one.
            watch_hit_ = true;
            // Only a breakpoint placed here is noted for end_run() to remove; one the client has
            // set at the same address must survive.
            if (!c.has_breakpoint(pc)) {
                c.set_breakpoint(pc);
                temp_break_ = true;
                temp_break_at_ = pc;
            }
            return;
        }
        if (saved_hook_)
            saved_hook_(c, pc);
    });
}

// Undoes begin_run() and removes the breakpoint its hook may have placed. Without a watched run it
// returns at once, so callers need not check. watch_hit_ is left for them to clear.
void Stub::end_run()
{
    if (!watching_)
        return;
    h8::Cpu& cpu = board_.cpu();
    cpu.set_hook(saved_hook_);
    saved_hook_ = nullptr;
    watching_ = false;
    if (temp_break_)
        cpu.clear_breakpoint(temp_break_at_);
    temp_break_ = false;
}

void Stub::drop_breakpoints()
{
    end_run();
    board_.cpu().clear_breakpoints();
    watches_.clear();
    watch_hit_ = false;
}

// "c" alone keeps the PC and "c1000" moves it to 0x1000 first. When the address is malformed the
// PC is not touched.
bool Stub::resume_address(const std::string& packet)
{
    if (packet.size() == 1)
        return true;
    std::size_t pos = 1;
    std::uint32_t addr = 0;
    if (!hex_number(packet, pos, addr) || pos != packet.size())
        return false;
    board_.cpu().set_pc(addr);
    return true;
}

Board::Run Stub::step_one()
{
    h8::Cpu& cpu = board_.cpu();
    cpu.clear_breakpoint_stop();
    // Remembered because the PC has usually moved by the end of the step, when the breakpoint goes
    // back to this address.
    std::uint32_t at = cpu.pc;
    bool past = cpu.has_breakpoint(at);
    if (past)
        cpu.clear_breakpoint(at);
    Board::Run r;
    if (cpu.state() != h8::CpuState::sleeping || !board_.program_running()) {
        // From state 100 the limit is 101, and an instruction begun at 100 ends at 102 or later,
        // so no second one starts.
        r = board_.run(board_.now() + 1);   // every instruction takes 2 states or more
    } else {
        // Asleep: on to the first instruction after the wake-up (an
        // interrupt's entry), where a breakpoint of the moment stops it; at
        // most a second of simulated time.
        h8::Cpu::Hook saved = cpu.hook();
        // woke limits the hook to the first instruction after the sleep; placed tells whether the
        // breakpoint there is to be removed again or belongs to the client.
        bool placed = false, woke = false;
        cpu.set_hook([&](h8::Cpu& c, std::uint32_t pc) {
            if (woke)
                return;
            woke = true;
            if (!c.has_breakpoint(pc)) {
                c.set_breakpoint(pc);
                placed = true;
            }
        });
        States until = board_.now() + static_cast<States>(board_.clock_hz());
        do
            r = board_.run(until);
        while (r == Board::Run::limit && board_.now() < until);
        if (placed)
            cpu.clear_breakpoint(cpu.pc);
        // The temporary hook refers to local variables of this block, so it has to be replaced
        // before they go out of scope.
        cpu.set_hook(saved);
        if (r == Board::Run::stopped)
            cpu.clear_breakpoint_stop();
    }
    if (past)
        cpu.set_breakpoint(at);
    return r;
}

std::string Stub::fault_signal()
{
    // SIGILL for an invalid instruction, SIGSEGV for the rest (execution
    // outside flash and RAM, an unmapped access with --strict).
    const h8::Cpu& cpu = board_.cpu();
    // rfind() from position 0 compared with 0 is a prefix test: the report has to begin with these
    // words. The replies carry the signal number in hex, 04 for 4 and 0b for 11.
    if (cpu.state() == h8::CpuState::halted && cpu.halt_report().rfind("invalid instruction", 0) == 0)
        return "S04";
    return "S0b";
}

std::string Stub::stop_reply(Board::Run r, bool interrupted)
{
    std::string reply;
    // Read and cleared whatever the outcome, so a hit that coincides with an interrupt does not
    // turn up at a later stop.
    bool watch = watch_hit_;
    watch_hit_ = false;
    end_run();
    if (interrupted) {
        reply = "S02";
    } else if (r == Board::Run::stopped && watch) {
        reply = watch_reply(hit_addr_);
        board_.cpu().clear_breakpoint_stop();
    } else if (r == Board::Run::stopped) {
        reply = swbreak_ ? "T05swbreak:;" : "S05";
    } else if (r == Board::Run::ended) {
        // A fault is first reported as a signal, which lets the client still look at registers and
        // memory. With fault_shown_ set, the next report takes the other branch and gives the exit
        // status.
        if (board_.end_status() == status_fault && !fault_shown_) {
            // The CPU is held where the fault happened; going on ends the run.
            fault_shown_ = true;
            reply = fault_signal();
            trace_.log(board_.now(), "gdb", "stopped by a fault: %s", board_.end_message().c_str());
        } else {
            char text[8];
            // The low byte of the status as two hex digits: 3 gives "W03".
            std::snprintf(text, sizeof text, "W%02x", static_cast<unsigned>(board_.end_status()) & 0xFF);
            reply = text;
            finished_ = true;
        }
    }
    if (!reply.empty())
        last_stop_ = reply;
    return reply;
}

// 0x2002 gives "T05watch:002002;": signal 5 and the address that changed.
std::string Stub::watch_reply(std::uint32_t addr)
{
    char text[32];
    std::snprintf(text, sizeof text, "T05watch:%06x;", addr);
    return text;
}

std::string Stub::step_reply()
{
    std::uint32_t at = 0;
    watch_changed(at);   // up to date: only this step's change counts
    // A step that just reached its limit gives an empty reply. The watches are then compared once,
    // without a hook, to choose between a watch stop and a plain S05.
    std::string reply = stop_reply(step_one());
    if (reply.empty())
        reply = last_stop_ = watch_changed(at) ? watch_reply(at) : "S05";
    return reply;
}

void Stub::new_client()
{
    drop_breakpoints();
    board_.cpu().clear_breakpoint_stop();
    // Off until this client's own qSupported packet asks for it.
    swbreak_ = false;
    if (!fault_shown_)
        last_stop_ = "S05";
}

// The reply is emptied first, so a command that leaves it alone is answered as not supported.
Stub::Action Stub::handle(const std::string& packet, std::string& reply)
{
    reply.clear();
    if (packet.empty())
        return Action::reply;
    h8::Cpu& cpu = board_.cpu();
    switch (packet[0]) {
    case '?':
        reply = last_stop_;
        return Action::reply;
    case 'g':
        reply = read_registers();
        return Action::reply;
    case 'G':
        reply = write_registers(packet.substr(1)) ? "OK" : malformed(packet);
        return Action::reply;
    case 'p': {
        std::size_t pos = 1;
        std::uint32_t n = 0;
        if (!hex_number(packet, pos, n) || pos != packet.size())
            reply = malformed(packet);
        else if (n >= register_count)
            reply = "E00";
        else
            put_hex32(reply, reg(n));
        return Action::reply;
    }
    // Register numbers are hex: "P9=1000" sets the PC to 0x1000, "c" is the last register, and "d"
    // gets E00.
    case 'P': {
        std::size_t pos = 1;
        std::uint32_t n = 0, v = 0;
        if (!hex_number(packet, pos, n, "=") || pos == packet.size() || !hex_number(packet, ++pos, v) ||
            pos != packet.size())
            reply = malformed(packet);
        else if (n >= register_count)
            reply = "E00";
        else {
            set_reg(n, v);
            reply = "OK";
        }
        return Action::reply;
    }
    case 'm':
        reply = read_memory(packet);
        return Action::reply;
    case 'M':
        reply = write_memory(packet, false);
        return Action::reply;
    case 'X':
        reply = write_memory(packet, true);
        return Action::reply;
    case 's':
        reply = resume_address(packet) ? step_reply() : malformed(packet);
        return Action::reply;
    case 'c':
        if (!resume_address(packet)) {
            reply = malformed(packet);
            return Action::reply;
        }
        // Started on a breakpoint, the run would stop again before it had moved. A board that has
        // already ended takes this way too, so the client gets its answer now instead of waiting
        // for a run.
        if (cpu.has_breakpoint(cpu.pc) || board_.end_status() >= 0) {
            // Past the breakpoint here first (or to the end's reply).
            std::uint32_t at = 0;
            watch_changed(at);
            Board::Run r = step_one();
            if (r == Board::Run::ended || r == Board::Run::stopped) {
                reply = stop_reply(r);
                return Action::reply;
            }
            // The comparing hook was not in place for this step, so its changes must be looked for
            // here; begin_run() would take the new bytes as its starting point and miss them.
            if (watch_changed(at)) {
                reply = last_stop_ = watch_reply(at);
                return Action::reply;
            }
        }
        cpu.clear_breakpoint_stop();
        begin_run();
        return Action::resume;
    case 'Z':
    case 'z':
        if (packet.size() > 1 && packet[1] == '2')
            reply = watchpoint(packet, packet[0] == 'Z');
        else
            reply = breakpoint(packet, packet[0] == 'Z');
        return Action::reply;
    case 'k':
        return Action::kill;
    case 'D':
        // The CPU runs on without a client, so no breakpoint or watchpoint may be left to stop it.
        drop_breakpoints();
        cpu.clear_breakpoint_stop();
        reply = "OK";
        return Action::detach;
    case 'H':
    case 'T':
        reply = "OK";   // one thread
        return Action::reply;
    case 'q':
        if (packet.rfind("qSupported", 0) == 0) {
            // Decides how later breakpoint stops are worded, "T05swbreak:;" or "S05". The packet
            // size in the answer is in hex, as the protocol wants it.
            swbreak_ = packet.find("swbreak+") != std::string::npos;
            char text[48];
            std::snprintf(text, sizeof text, "PacketSize=%zx%s", max_packet, swbreak_ ? ";swbreak+" : "");
            reply = text;
        } else if (packet == "qAttached") {
            reply = "1";
        } else if (packet.rfind("qSymbol", 0) == 0) {
            reply = "OK";
        }
        return Action::reply;
    default:
        return Action::reply;   // not supported (vCont? among them): GDB does without
    }
}

} // namespace board::gdb

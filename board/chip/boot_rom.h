// The chip's boot program in boot mode, as behaviour: it measures the host's
// rate on the first 0x00 characters, sets BRR1 to the nearest value and
// answers 0x00; answers 0x55 with 0xAA; echoes the two size bytes and every
// program byte, storing the program at 0xFFF300; erases the flash unless it
// is already blank; answers 0xAA (0xFF when the erase failed) and starts the
// program at 0xFFF300 once that answer has left the transmitter.
//
// A size of 0 or one that does not fit between 0xFFF300 and the end of RAM
// (more than 3,088 bytes) is answered with 0xFF in place of the echo of the
// low size byte, and the boot program goes back to waiting for 0x00 bytes.
// After a failed erase it also goes back to waiting, as after a reset.
#pragma once

#include "flash.h"
#include "memory.h"
#include "sci.h"

#include <cstdint>
#include <deque>
#include <functional>

namespace board {

constexpr std::uint32_t boot_load_address = 0xFFF300;
constexpr std::uint32_t boot_max_program = ram_end - boot_load_address + 1; // 3,088

// Nearest BRR value for `baud` with CKS = 0.
std::uint8_t nearest_brr(double baud, double clock_hz);

class BootRom {
public:
    enum class Phase { off, sync, request, size_high, size_low, program, erasing, answering, started };

    BootRom(Scheduler& sched, Trace& trace, Sci& sci1, Ram& ram, Flash& flash);

    void start(double clock_hz); // right after a reset in boot mode
    void stop();                 // detach from SCI1 (reset, power loss)
    Phase phase() const { return phase_; }
    std::uint16_t size() const { return size_; }

    bool silent = false;      // fault: never answers
    bool erase_fails = false; // fault: the erase reports failure
    States erase_states = 0;  // time a real erase takes
    std::function<void(std::uint32_t)> on_start_program;
    // Where program bytes go; the RAM device when unset.
    std::function<void(std::uint32_t, std::uint8_t)> store;

private:
    bool raw_frame(std::uint8_t byte, double baud);
    void received();
    void take(std::uint8_t byte);
    void send(std::uint8_t byte);
    void transmit_next();
    void transmitted();
    void erase_done();
    void restart_sync(const char* why);

    Scheduler& sched_;
    Trace& trace_;
    Sci& sci_;
    Ram& ram_;
    Flash& flash_;
    double clock_hz_ = 16e6;
    Phase phase_ = Phase::off;
    std::uint16_t size_ = 0, count_ = 0;
    std::deque<std::uint8_t> out_;
    bool start_after_send_ = false, sync_after_send_ = false;
    Scheduler::Id erase_event_ = 0;
};

} // namespace board

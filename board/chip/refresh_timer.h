// The refresh controller as the interval timer programs use it: RTCNT
// counts on the clock RTMCSR.CKS selects; when it leaves the value of
// RTCOR it is cleared and CMF is set (a period of RTCOR + 1 counts, the
// convention of the board's other compare-match timers), with the CMI
// interrupt while CMIE is set. The clock dividers run from reset, so phi/n
// counts at the states that are multiples of n. DRAM and PSRAM refresh
// cycles (RFSHCR) are not modelled: RFSHCR keeps its value, and the trace
// says so once.
//
// Register table (addresses: low byte of 0xFFFFxx; source: the hardware
// manual's refresh controller section and register appendix, as recalled,
// and the run-mode notes of the board's H8 reference):
//   0xAC RFSHCR 0x02  SRFMD 7, PSRAME 6, DRAME 5, CAS/WE 4, M9/M8 3, RFSHE 2,
//                     bit 1 reserved (reads 1), RCYCE 0
//   0xAD RTMCSR 0x07  CMF 7 (cleared by writing 0 after reading 1), CMIE 6,
//                     CKS2-0 5-3 (000 stopped, then phi/2, /8, /32, /128,
//                     /512, /2048, /4096), bits 2-0 reserved (read 1)
//   0xAE RTCNT  0x00  the counter
//   0xAF RTCOR  0xFF  the compare value
// CMI is vector 21; its priority is IPRA bit 3, shared with the watchdog.
#pragma once

#include "intc.h"
#include "registers.h"
#include "scheduler.h"
#include "trace.h"

#include "cpu/bus.h"

#include <cstdint>
#include <functional>

namespace board {

namespace refresh_reg {
constexpr std::uint8_t RFSHCR = 0xAC, RTMCSR = 0xAD, RTCNT = 0xAE, RTCOR = 0xAF;
constexpr std::uint8_t rfshcr_reset = 0x02, rtmcsr_reset = 0x07, rtcnt_reset = 0x00, rtcor_reset = 0xFF;
constexpr std::uint8_t rfshcr_fixed = 0x02, rtmcsr_fixed = 0x07;
} // namespace refresh_reg

// RFSHCR 0xFFFFAC ... RTCOR 0xFFFFAF, with the sources of each fact.
extern const RegisterTable refresh_registers;
constexpr std::uint32_t refresh_base = 0xFFFFAC;

namespace rtmcsr {
constexpr std::uint8_t CMF = 0x80, CMIE = 0x40, CKS = 0x38;
}

class RefreshTimer : public h8::Device {
public:
    // `vector`: CMI, the request line to `intc`.
    RefreshTimer(Scheduler& sched, Trace& trace, InterruptController& intc, unsigned vector)
        : sched_(sched), trace_(trace), intc_(intc), vector_(vector)
    {
    }

    void reset();
    std::uint8_t read8(std::uint32_t addr) override;
    void write8(std::uint32_t addr, std::uint8_t value) override;

    // States per count for RTMCSR.CKS (0: stopped).
    static States divider(unsigned cks);
    std::uint8_t rtcnt() const;
    bool interrupt_pending() const { return (rtmcsr_ & rtmcsr::CMF) && (rtmcsr_ & rtmcsr::CMIE); }

private:
    States div() const { return divider((rtmcsr_ & rtmcsr::CKS) >> 3); }
    void settle();       // RTCNT now into cnt_, counting on from now
    void reschedule();
    void match();
    void update();

    Scheduler& sched_;
    Trace& trace_;
    InterruptController& intc_;
    unsigned vector_;
    std::uint8_t rfshcr_ = refresh_reg::rfshcr_reset, rtmcsr_ = refresh_reg::rtmcsr_reset;
    std::uint8_t rtcor_ = refresh_reg::rtcor_reset;
    std::uint8_t cnt_ = 0;   // RTCNT at ref_
    States ref_ = 0;
    bool cmf_read_ = false;
    bool told_refresh_ = false;
    Scheduler::Id event_ = 0;
    bool scheduled_ = false;
};

} // namespace board

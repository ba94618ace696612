/*
 * Joins an SCI to its line through callbacks: send() feeds the line, which hands each byte to the
 * SCI, and what the SCI transmits comes back through the line to `receive`. The callbacks refer to
 * both objects, so neither may be used after the other is gone.
 */
#include "serial_endpoint.h"

namespace board {

SerialEndpoint::SerialEndpoint(Scheduler& sched, Trace& trace, const Faults& faults, double clock_hz, Sci& sci,
                               const char* name)
    : sched_(sched), trace_(trace), line_(sched, trace, faults, clock_hz), name_(name)
{
    sci.on_transmit = [this](std::uint8_t b, double baud) { line_.from_chip(b, baud); };
    line_.to_host = [this](std::uint8_t b) {
        // Looked up for each byte, so it may be set late; until then bytes are dropped.
        if (receive)
            receive(b);
    };
    line_.to_chip = [&sci](std::uint8_t b, double baud, bool stop_ok) { sci.line_receive(b, baud, stop_ok); };
}

void SerialEndpoint::send(const std::uint8_t* bytes, std::size_t n, double baud, States sent_at)
{
    if (!powered_) {
        trace_.log(sched_.now(), "line", "%zu bytes from %s lost: power off", n, name_);
        return;
    }
    line_.send(bytes, n, baud, sent_at == never ? sched_.now() : sent_at);
}

void SerialEndpoint::power_on()
{
    powered_ = true;
    line_.power_on();
}

void SerialEndpoint::power_off()
{
    powered_ = false;
    line_.power_off();
}

} // namespace board

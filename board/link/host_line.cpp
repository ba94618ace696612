/*
 * Models both directions of the line. Bytes from the host queue in waiting_ with just the first
 * one scheduled; its arrival passes it through the faults to the chip and schedules the next. A
 * character from the chip needs no scheduling: it is sampled at the host's rate, put through the
 * noise and handed over at once. line_free_ and queued_states_ together tell when the queue will
 * have drained.
 */
#include "host_line.h"

#include "line.h"

#include <algorithm>

namespace board {

bool LineNoise::flip(double rate)
{
    return rate > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < rate;
}

std::uint8_t LineNoise::data_bits(std::uint8_t byte, double rate)
{
    for (int bit = 0; bit < 8; ++bit)
        if (flip(rate))
            byte ^= static_cast<std::uint8_t>(1u << bit);
    return byte;
}

HostLine::HostLine(Scheduler& sched, Trace& trace, const Faults& faults, double clock_hz)
    : sched_(sched), trace_(trace), faults_(faults), clock_hz_(clock_hz), noise_(faults.seed)
{
}

void HostLine::send(const std::uint8_t* bytes, std::size_t n, double baud, States sent_at)
{
    if (n == 0)
        return;
    States char_time = bit_states(baud, clock_hz_, 10);
    for (std::size_t i = 0; i < n; ++i)
        waiting_.push_back({bytes[i], baud, char_time});
    if (on_line_) {
        queued_states_ += n * char_time;
        return;
    }
    // line_free_ covers the first byte, so only the rest count as queued: three bytes of 1000
    // states each on a free line add 2000, and busy_until() gives the start plus 3000.
    queued_states_ += (n - 1) * char_time;
    schedule_next(std::max(sent_at, line_free_));
}

void HostLine::schedule_next(States start)
{
    on_line_ = !waiting_.empty();
    if (!on_line_)
        return;
    // Never in the past, should the board have run ahead of `start`.
    line_free_ = std::max(start + waiting_.front().char_time, sched_.now());
    sched_.at(line_free_, [this] {
        Waiting w = waiting_.front();
        waiting_.pop_front();
        // Cleared before arrive(), whose callbacks may call send() or power_off(). The check after
        // it then finds the next byte already scheduled or nothing waiting, and does not schedule
        // twice.
        on_line_ = false;
        arrive(w.byte, w.baud);
        if (on_line_ || waiting_.empty())
            return;
        queued_states_ -= waiting_.front().char_time;
        schedule_next(line_free_);
    });
}

States HostLine::busy_until() const { return line_free_ + queued_states_; }

void HostLine::power_off()
{
    waiting_.clear();
    queued_states_ = 0;
    on_line_ = false;
    line_free_ = 0;
}

void HostLine::arrive(std::uint8_t byte, double baud)
{
    // Counted before the callback and the faults, so a byte that gets lost keeps its number: with
    // 3 in faults_.drop, the third byte since power-on is lost.
    std::uint64_t number = ++host_bytes_;
    if (on_arrival && !on_arrival(byte))
        return;
    if (std::find(faults_.drop.begin(), faults_.drop.end(), number) != faults_.drop.end()) {
        trace_.log(sched_.now(), "line", "byte %llu from the host (0x%02x) dropped (fault)",
                   static_cast<unsigned long long>(number), byte);
        return;
    }
    bool stop_ok = true;
    if (faults_.noise > 0) {
        std::uint8_t sent = byte;
        byte = noise_.data_bits(byte, faults_.noise);
        stop_ok = !noise_.frame_hit(faults_.noise);
        if (byte != sent || !stop_ok)
            trace_.log(sched_.now(), "line", "noise: 0x%02x from the host arrives as 0x%02x%s", sent, byte,
                       stop_ok ? "" : " without stop bit");
    }
    if (to_chip)
        to_chip(byte, baud, stop_ok);
}

void HostLine::from_chip(std::uint8_t byte, double baud)
{
    // Set before sampling, so that a following host reads each character at exactly the rate it
    // was sent.
    if (follow_chip_)
        host_baud_ = baud;
    std::uint8_t out = sample_frame(byte, baud, host_baud_).byte;
    if (!frame_received(baud, host_baud_))
        trace_.log(sched_.now(), "line", "0x%02x sent at %.0f baud reads as 0x%02x at the host's %.0f baud", byte,
                   baud, out, host_baud_);
    if (faults_.noise > 0) {
        std::uint8_t sent = out;
        out = noise_.data_bits(out, faults_.noise);
        if (out != sent)
            trace_.log(sched_.now(), "line", "noise: 0x%02x to the host arrives as 0x%02x", sent, out);
    }
    if (to_host)
        to_host(out);
}

} // namespace board

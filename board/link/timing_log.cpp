/*
 * Gathers entries in memory while enabled, in the order of the calls, and turns them into text in
 * save(). Both kinds share one Entry, whose a and b mean due time and character length for a
 * write, but read time and last arrival for a read.
 */
#include "timing_log.h"

#include <cstdio>

namespace board {

void TimingLog::set_origin(double clock_hz, States sim0, std::int64_t wall0_ns)
{
    clock_hz_ = clock_hz;
    sim0_ = sim0;
    wall0_ns_ = wall0_ns;
}

void TimingLog::wrote(States due, States char_states, std::int64_t wall_ns)
{
    // The 1 and 0 only fill n and baud, which save() does not print for a write.
    if (enabled_)
        entries_.push_back({'w', 1, 0, due, char_states, wall_ns});
}

void TimingLog::read(std::size_t n, double baud, States sim, States arrival, std::int64_t wall_ns)
{
    if (enabled_)
        entries_.push_back({'r', static_cast<std::uint32_t>(n), baud, sim, arrival, wall_ns});
}

bool TimingLog::save(const std::string& path) const
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    // With a clock of 16000000, a due time of SIM0 + 16000 maps to WALL0_NS + 1000000.
    std::fprintf(f, "clock %.0f %llu %lld\n", clock_hz_, static_cast<unsigned long long>(sim0_),
                 static_cast<long long>(wall0_ns_));
    for (const Entry& e : entries_) {
        if (e.kind == 'w')
            std::fprintf(f, "w %llu %llu %lld\n", static_cast<unsigned long long>(e.a),
                         static_cast<unsigned long long>(e.b), static_cast<long long>(e.wall_ns));
        else
            std::fprintf(f, "r %u %.1f %llu %llu %lld\n", e.n, e.baud, static_cast<unsigned long long>(e.a),
                         static_cast<unsigned long long>(e.b), static_cast<long long>(e.wall_ns));
    }
    return std::fclose(f) == 0;
}

} // namespace board

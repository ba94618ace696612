#include "vcd_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace board {

namespace {
constexpr std::size_t batch = 4096;   // waiting changes before a write
}

// Changes wait at least the time of a character at 300 baud: a received
// character is reported when it has arrived, a module's output a few states
// after its event, whichever delay the run has not shown yet.
VcdWriter::VcdWriter(double clock_hz) : clock_hz_(clock_hz), min_delay_(static_cast<States>(clock_hz / 30)) {}

VcdWriter::~VcdWriter()
{
    if (body_)
        std::fclose(body_);
}

bool VcdWriter::open()
{
    body_ = std::tmpfile();
    return body_ != nullptr;
}

void VcdWriter::scope(const std::string& name)
{
    if (std::find(scopes_.begin(), scopes_.end(), name) == scopes_.end())
        scopes_.push_back(name);
}

VcdWriter::Wire VcdWriter::wire(const std::string& scope_name, const std::string& name, bool initial, int order)
{
    scope(scope_name);
    wires_.push_back({scope_name, name, initial, initial, order});
    return static_cast<Wire>(wires_.size() - 1);
}

std::string VcdWriter::code(Wire w)
{
    std::string c;
    do {
        c += static_cast<char>('!' + w % 94);
        w /= 94;
    } while (w);
    return c;
}

std::string VcdWriter::timescale(double clock_hz)
{
    // One state in picoseconds when that is a whole number (16 MHz:
    // 62500 ps), else in femtoseconds, rounded.
    double ps = 1e12 / clock_hz;
    if (std::fabs(ps - std::round(ps)) < 1e-6 * ps)
        return std::to_string(static_cast<long long>(std::llround(ps))) + " ps";
    return std::to_string(static_cast<long long>(std::llround(1e15 / clock_hz))) + " fs";
}

void VcdWriter::change(States t, Wire w, bool level)
{
    if (t < now_)
        delay_ = std::max(delay_, now_ - t);
    waiting_.push_back({t, seq_++, w, level});
    // What stayed behind last time is sorted again: wait for twice as much.
    if (waiting_.size() >= 2 * kept_ + batch) {
        States behind = std::max(delay_, min_delay_);
        write_until(now_ > behind ? now_ - behind : 0);
        kept_ = waiting_.size();
    }
}

void VcdWriter::drop_after(Wire w, States t)
{
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [w, t](const Change& c) { return c.w == w && c.t > t; }),
                   waiting_.end());
}

void VcdWriter::advance(States now) { now_ = std::max(now_, now); }

void VcdWriter::write_until(States limit)
{
    std::sort(waiting_.begin(), waiting_.end(),
              [](const Change& a, const Change& b) { return a.t != b.t ? a.t < b.t : a.seq < b.seq; });
    std::size_t n = 0;
    for (; n < waiting_.size() && waiting_[n].t < limit; ++n) {
        const Change& c = waiting_[n];
        WireInfo& info = wires_[c.w];
        if (info.level == c.level)
            continue;
        info.level = c.level;
        if (c.t == 0 && written_ == 0) {
            info.initial = c.level;   // set before the run started (--pin)
            continue;
        }
        if (!body_)
            continue;
        // A change later than the longest delay seen so far would have
        // been due before what is written: it lands at the last timestamp.
        if (c.t > written_ && std::fprintf(body_, "#%llu\n", static_cast<unsigned long long>(c.t)) < 0)
            body_failed_ = true;
        written_ = std::max(written_, c.t);
        if (std::fprintf(body_, "%c%s\n", c.level ? '1' : '0', code(c.w).c_str()) < 0)
            body_failed_ = true;
    }
    if (body_failed_ && !body_errno_)
        body_errno_ = errno ? errno : EIO;
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(n));
}

bool VcdWriter::finish(SideFile& out, States end)
{
    write_until(never);
    char clock[64];
    std::snprintf(clock, sizeof clock, "%.9g MHz", clock_hz_ / 1e6);
    out.printf("$comment h8board: one time unit is one state of the %s clock $end\n", clock);
    out.printf("$timescale %s $end\n", timescale(clock_hz_).c_str());
    out.write("$scope module chip $end\n");
    std::vector<Wire> order(wires_.size());
    for (Wire w = 0; w < order.size(); ++w)
        order[w] = w;
    for (const std::string& s : scopes_) {
        std::vector<Wire> in;
        for (Wire w : order)
            if (wires_[w].scope == s)
                in.push_back(w);
        if (in.empty())
            continue;
        std::stable_sort(in.begin(), in.end(), [this](Wire a, Wire b) { return wires_[a].order < wires_[b].order; });
        out.printf("$scope module %s $end\n", s.c_str());
        for (Wire w : in)
            out.printf("$var wire 1 %s %s $end\n", code(w).c_str(), wires_[w].name.c_str());
        out.write("$upscope $end\n");
    }
    out.write("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (Wire w = 0; w < wires_.size(); ++w)
        out.printf("%c%s\n", wires_[w].initial ? '1' : '0', code(w).c_str());
    out.write("$end\n");
    if (body_) {
        if (std::fflush(body_) != 0 || std::fseek(body_, 0, SEEK_SET) != 0)
            body_failed_ = true;
        char buf[65536];
        std::size_t n;
        while (!body_failed_ && (n = std::fread(buf, 1, sizeof buf - 1, body_)) > 0) {
            buf[n] = '\0';
            out.write(buf);
        }
        if (std::ferror(body_))
            body_failed_ = true;
        if (body_failed_ && !body_errno_)
            body_errno_ = errno;
    }
    if (end > written_)
        out.printf("#%llu\n", static_cast<unsigned long long>(end));
    return !body_failed_;
}

} // namespace board

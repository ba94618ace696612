// Replays the execution vectors of data/exec-vectors.tsv (one instruction
// each, computed by an independent model of the H8/300H; its header gives
// the columns) against the CPU twice: on RAM with direct bytes (the fast
// paths and the predecode cache), and on a device that logs every byte read
// and written and checks them against the vector's memory lists.
#include "cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::map<std::uint32_t, std::uint8_t>;   // address -> value

struct Vector {
    int line = 0;
    std::string form;
    std::uint32_t pc = 0;
    std::vector<std::uint8_t> code;
    std::uint32_t er[8] = {};
    std::uint8_t ccr = 0;
    Bytes before;
    std::uint32_t er_after[8] = {};
    std::uint8_t ccr_after = 0;
    std::uint32_t pc_after = 0;
    std::uint64_t states = 0;
    Bytes after;
};

std::uint32_t hex(const std::string& s) { return static_cast<std::uint32_t>(std::stoul(s, nullptr, 16)); }

std::vector<std::uint8_t> hex_bytes(const std::string& s)
{
    std::vector<std::uint8_t> v;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) v.push_back(static_cast<std::uint8_t>(hex(s.substr(i, 2))));
    return v;
}

// "-" or "AAAAAA=HHHH...;AAAAAA=HH..."
Bytes memory_list(const std::string& s)
{
    Bytes m;
    if (s == "-") return m;
    std::stringstream in(s);
    std::string entry;
    while (std::getline(in, entry, ';')) {
        std::uint32_t a = hex(entry.substr(0, 6));
        for (std::uint8_t b : hex_bytes(entry.substr(7))) m[a++ & 0xFFFFFF] = b;
    }
    return m;
}

const std::vector<Vector>& vectors()
{
    static const std::vector<Vector> all = [] {
        std::vector<Vector> v;
        std::ifstream in(std::string(H8_TEST_DATA) + "/exec-vectors.tsv");
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> c;
            std::stringstream cols(line);
            for (std::string f; std::getline(cols, f, '\t');) c.push_back(f);
            if (c.size() != 25) throw std::runtime_error("exec-vectors.tsv:" + std::to_string(n) + ": not 25 columns");
            Vector x;
            x.line = n;
            x.form = c[0];
            x.pc = hex(c[1]);
            x.code = hex_bytes(c[2]);
            for (int i = 0; i < 8; ++i) x.er[i] = hex(c[3 + i]);
            x.ccr = static_cast<std::uint8_t>(hex(c[11]));
            x.before = memory_list(c[12]);
            for (int i = 0; i < 8; ++i) x.er_after[i] = hex(c[13 + i]);
            x.ccr_after = static_cast<std::uint8_t>(hex(c[21]));
            x.pc_after = hex(c[22]);
            x.states = std::stoull(c[23]);
            x.after = memory_list(c[24]);
            v.push_back(std::move(x));
        }
        return v;
    }();
    return all;
}

std::string hex_text(std::uint32_t v, int width)
{
    char b[16];
    std::snprintf(b, sizeof b, "%0*x", width, v);
    return b;
}

// Registers, CCR, PC, states and run state after the instruction.
void check_cpu(const Vector& v, h8::Cpu& cpu, std::uint64_t states, std::vector<std::string>& out)
{
    for (int i = 0; i < 8; ++i)
        if (cpu.er[i] != v.er_after[i])
            out.push_back("er" + std::to_string(i) + " " + hex_text(cpu.er[i], 8) + ", expected " +
                          hex_text(v.er_after[i], 8));
    if (cpu.ccr != v.ccr_after)
        out.push_back("ccr " + hex_text(cpu.ccr, 2) + ", expected " + hex_text(v.ccr_after, 2));
    if (cpu.pc != v.pc_after) out.push_back("pc " + hex_text(cpu.pc, 6) + ", expected " + hex_text(v.pc_after, 6));
    if (states != v.states)
        out.push_back("states " + std::to_string(states) + ", expected " + std::to_string(v.states));
    if (cpu.state() != h8::CpuState::running) out.push_back("stopped: " + cpu.halt_report());
}

void start(const Vector& v, h8::Cpu& cpu)
{
    for (int i = 0; i < 8; ++i) cpu.er[i] = v.er[i];
    cpu.ccr = v.ccr;
    cpu.start_at(v.pc);
}

std::uint64_t step(h8::Cpu& cpu)
{
    std::uint64_t t = cpu.bus().now();
    cpu.step();
    return cpu.bus().now() - t;
}

// Collects the faults of every vector; reports the first few in full.
class Report {
public:
    void add(const Vector& v, const std::vector<std::string>& faults)
    {
        if (faults.empty()) return;
        if (++failed_ > 25) return;
        std::string s = "exec-vectors.tsv:" + std::to_string(v.line) + " " + v.form + " (";
        for (std::uint8_t b : v.code) s += hex_text(b, 2);
        s += " at " + hex_text(v.pc, 6) + "):";
        for (const std::string& f : faults) s += "\n    " + f;
        ADD_FAILURE() << s;
    }
    ~Report() { EXPECT_EQ(failed_, 0) << "vectors that failed"; }

private:
    int failed_ = 0;
};

// ---- direct bytes ---------------------------------------------------------

// The flat RAM of the vectors: one 16 MiB array, of which the bytes around
// each vector's code and data are mapped with direct bytes (a cache of
// predecoded code for all 16 MiB would not fit). Anything else is unmapped
// and reported when touched.
class DirectRam {
public:
    DirectRam() : ram_(0x1000000, true, 0), expect_(0x1000000, 0) {}

    // Replays a group of vectors on one Bus and Cpu.
    void run(const std::vector<const Vector*>& group, Report& report)
    {
        ranges_.clear();
        for (const Vector* v : group) add_ranges(*v);
        merge_ranges();
        h8::Bus bus(24);
        std::vector<std::string> stray;
        bus.on_unmapped = [&](std::uint32_t a, bool w) {
            stray.push_back(std::string(w ? "write to " : "read of ") + hex_text(a, 6) + " (not listed)");
        };
        for (auto [f, l] : ranges_)
            bus.map(f, l, ram_, h8::on_chip_memory_cost, h8::RegionKind::ram, ram_.data() + f, true);
        h8::Cpu cpu(bus);
        for (const Vector* v : group) {
            stray.clear();
            for (std::size_t i = 0; i < v->code.size(); ++i) put(bus, v->pc + i, v->code[i]);
            for (auto [a, b] : v->before) put(bus, a, b);
            for (auto [a, b] : v->after) expect_[a] = b;
            start(*v, cpu);
            std::uint64_t states = step(cpu);
            std::vector<std::string> faults = stray;
            check_cpu(*v, cpu, states, faults);
            for (auto [f, l] : ranges_)
                for (std::uint32_t a = f; a <= l; ++a)
                    if (ram_.data()[a] != expect_[a]) {
                        faults.push_back("memory at " + hex_text(a, 6) + " " + hex_text(ram_.data()[a], 2) +
                                         ", expected " + hex_text(expect_[a], 2));
                        break;
                    }
            report.add(*v, faults);
            // Clean for the next vector.
            for (std::size_t i = 0; i < v->code.size(); ++i) put(bus, v->pc + i, 0);
            for (auto [a, b] : v->before) put(bus, a, 0);
            for (auto [a, b] : v->after) put(bus, a, 0);
            for (auto [f, l] : ranges_) {   // and whatever else the instruction wrote
                std::fill(ram_.data() + f, ram_.data() + l + 1, 0);
                bus.invalidate(f, l);
            }
        }
    }

private:
    void put(h8::Bus& bus, std::uint32_t a, std::uint8_t b)
    {
        a &= 0xFFFFFF;
        bus.poke(a, b);
        expect_[a] = b;
    }
    void add_range(std::int64_t f, std::int64_t l)
    {
        f = std::max<std::int64_t>(f, 0) & ~3;
        l = std::min<std::int64_t>(l, 0xFFFFFF) | 3;
        ranges_.emplace_back(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(l));
    }
    void add_ranges(const Vector& v)
    {
        add_range(std::int64_t(v.pc) - 16, std::int64_t(v.pc) + 32);
        for (const Bytes* m : {&v.before, &v.after})
            for (auto [a, b] : *m) add_range(std::int64_t(a) - 16, std::int64_t(a) + 16);
    }
    void merge_ranges()
    {
        std::sort(ranges_.begin(), ranges_.end());
        std::vector<std::pair<std::uint32_t, std::uint32_t>> m;
        for (auto r : ranges_) {
            if (!m.empty() && r.first <= m.back().second + 1) m.back().second = std::max(m.back().second, r.second);
            else m.push_back(r);
        }
        ranges_ = m;
    }

    h8::Memory ram_;
    std::vector<std::uint8_t> expect_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;
};

TEST(ExecVectors, DirectRam)
{
    ASSERT_GT(vectors().size(), 8000u);
    auto ram = std::make_unique<DirectRam>();
    Report report;
    std::vector<const Vector*> group;
    for (const Vector& v : vectors()) {
        group.push_back(&v);
        if (group.size() == 16) {
            ram->run(group, report);
            group.clear();
        }
    }
    if (!group.empty()) ram->run(group, report);
}

// ---- a logging device -------------------------------------------------------

// All 16 MiB as one device without direct bytes: every access reaches it.
// It serves the vector's code and listed bytes, and logs the data bytes read
// and written (reads within the longest instruction from the PC are the
// instruction fetch; a vector's data lies at least 16 bytes from its code).
class LoggingRam : public h8::Device {
public:
    void load(const Vector& v)
    {
        bytes_ = v.before;
        code_ = v.pc;
        for (std::size_t i = 0; i < v.code.size(); ++i) bytes_[(v.pc + i) & 0xFFFFFF] = v.code[i];
        reads_.clear();
        writes_.clear();
        stray_.clear();
    }
    std::uint8_t read8(std::uint32_t a) override
    {
        a &= 0xFFFFFF;
        bool fetch = ((a - code_) & 0xFFFFFF) < h8::max_instruction_bytes;
        if (!fetch) {
            reads_.insert(a);
            if (!bytes_.count(a) && !writes_.count(a)) stray_.push_back("read of " + hex_text(a, 6) + " (not listed)");
        }
        auto it = bytes_.find(a);
        return it == bytes_.end() ? 0 : it->second;
    }
    void write8(std::uint32_t a, std::uint8_t v) override
    {
        a &= 0xFFFFFF;
        writes_[a] = v;
        bytes_[a] = v;
    }
    // What the instruction did to memory, against the vector's lists.
    void check(const Vector& v, std::vector<std::string>& out) const
    {
        out.insert(out.end(), stray_.begin(), stray_.end());
        for (auto [a, b] : v.before)
            if (!reads_.count(a)) out.push_back("no read of " + hex_text(a, 6));
        for (auto [a, b] : writes_) {
            auto it = v.after.find(a);
            if (it == v.after.end()) out.push_back("write to " + hex_text(a, 6) + " (not listed)");
            else if (it->second != b)
                out.push_back("wrote " + hex_text(b, 2) + " to " + hex_text(a, 6) + ", expected " + hex_text(it->second, 2));
        }
        for (auto [a, b] : v.after)
            if (!writes_.count(a)) out.push_back("no write to " + hex_text(a, 6));
    }

private:
    Bytes bytes_;
    std::uint32_t code_ = 0;
    std::set<std::uint32_t> reads_;
    Bytes writes_;
    std::vector<std::string> stray_;
};

TEST(ExecVectors, LoggingDevice)
{
    ASSERT_GT(vectors().size(), 8000u);
    h8::Bus bus(24);
    LoggingRam dev;
    bus.map(0x000000, 0xFFFFFF, dev, h8::on_chip_memory_cost, h8::RegionKind::ram);
    h8::Cpu cpu(bus);
    Report report;
    for (const Vector& v : vectors()) {
        dev.load(v);
        start(v, cpu);
        std::uint64_t states = step(cpu);
        std::vector<std::string> faults;
        check_cpu(v, cpu, states, faults);
        dev.check(v, faults);
        report.add(v, faults);
    }
}

} // namespace

// The board's event log: one line per event, "STATES SOURCE EVENT DETAILS",
// with the state count of the simulated clock in decimal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace board {

class Trace {
public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    bool open(const std::string& path);
    // Collect lines in memory instead (unit tests).
    void capture() { capturing_ = true; }
    const std::string& captured() const { return captured_; }
    bool enabled() const { return file_ != nullptr || capturing_; }
    void log(std::uint64_t states, const char* source, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));
    void flush();

    bool instructions = false;

private:
    std::FILE* file_ = nullptr;
    bool capturing_ = false;
    std::string captured_;
};

} // namespace board

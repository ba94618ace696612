// The board's event log: one line per event, "STATES SOURCE EVENT DETAILS",
// with the state count of the simulated clock in decimal.
#pragma once

#include "side_file.h"

#include <cstdint>
#include <string>

namespace board {

class Trace {
public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // The file of --trace; false with the reason in errno.
    bool open(const std::string& path);
    // Collect lines in memory instead (unit tests).
    void capture() { capturing_ = true; }
    const std::string& captured() const { return captured_; }
    bool enabled() const { return file_.is_open() || capturing_; }
    void log(std::uint64_t states, const char* source, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));
    void flush();
    // Flushes and closes the file; false when a write to it failed.
    bool close() { return file_.close(); }

    bool instructions = false;

private:
    SideFile file_;
    bool capturing_ = false;
    std::string captured_;
};

} // namespace board

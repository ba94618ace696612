// The realtime run's pacing figures, from the timing log h8board writes
// with --timing-log: how late each byte to the host was written, and the
// least wall time the run could take (its floor).
#pragma once

#include <cstddef>
#include <string>

namespace e2e {

struct PacingFigures {
    std::string why;                 // empty when the log was read
    std::size_t answer_bytes = 0;
    double lateness_median_us = 0, lateness_p90_us = 0, lateness_max_us = 0;
    // The same for the bytes that end a stream (the next byte to the host,
    // if any, is due more than two character times later): the bytes a host
    // waits for before it goes on.
    std::size_t final_bytes = 0;
    double final_median_us = 0, final_p90_us = 0;
    // The floor, in seconds:
    //   host_line    every host byte's line time at the host's rate (10 bits)
    //   board_line   every byte to the host at the SCI's real rate (BRR)
    //   pause        the host's 100 ms pause at the rate switch
    //   board_own    the line idle while the board works: from the end of
    //                the host's last byte (or the board's own last byte) to
    //                the start of the next byte to the host, in simulated time
    //   host_turn    the line idle while the host works, measured: from the
    //                wall time a byte to the host was written to the next read
    //                of host bytes, and tarn's start and end, less the pause
    double host_line = 0, board_line = 0, pause = 0.1, board_own = 0, host_turn = 0;
    double floor_s() const { return host_line + board_line + pause + board_own + host_turn; }
};

// `tarn_start_s` and `tarn_end_s` on the monotonic clock.
PacingFigures pacing_figures(const std::string& log_path, double tarn_start_s, double tarn_end_s);

} // namespace e2e

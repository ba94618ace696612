/*
 * Reads the log in one pass, turning its records into lateness samples and sums for the floor. The
 * header ties simulated states to wall nanoseconds; the records after it must come in the order
 * they happened, since each gap is measured from the one before. On failure the result returns
 * early with why set, so callers test why before using the figures.
 */
#include "pacing_figures.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace e2e {

PacingFigures pacing_figures(const std::string& log_path, double tarn_start_s, double tarn_end_s)
{
    PacingFigures f;
    std::FILE* in = std::fopen(log_path.c_str(), "r");
    if (!in) {
        f.why = "no timing log " + log_path;
        return f;
    }
    double hz = 0;
    unsigned long long sim0 = 0;
    long long wall0 = 0;
    if (std::fscanf(in, "clock %lf %llu %lld\n", &hz, &sim0, &wall0) != 3 || hz <= 0) {
        std::fclose(in);
        f.why = "timing log without its header";
        return f;
    }
    std::vector<double> late;
    std::vector<unsigned long long> dues, chars;
    unsigned long long arrival = 0, prev_due = 0; // states
    double last_write_s = -1, first_read_s = -1;
    bool wrote_since_read = false;
    char kind = 0;
    while (std::fscanf(in, " %c", &kind) == 1) {
        if (kind == 'w') {
            unsigned long long due = 0, chars_of_this = 0;
            long long wall = 0;
            if (std::fscanf(in, "%llu %llu %lld", &due, &chars_of_this, &wall) != 3)
                break;
            // With hz 16e6, a byte due 16000 states after sim0 is expected 1e6 ns after wall0.
            double due_wall_ns = static_cast<double>(wall0) + static_cast<double>(due - sim0) / hz * 1e9;
            late.push_back((static_cast<double>(wall) - due_wall_ns) / 1e3);
            dues.push_back(due);
            chars.push_back(chars_of_this);
            f.board_line += static_cast<double>(chars_of_this) / hz;
            // The board's own time starts at the later of the two events: with start 4000, arrival
            // 3500 and prev_due 3000, 500 states count.
            unsigned long long start = due - chars_of_this, idle_from = std::max(arrival, prev_due);
            if (start > idle_from)
                f.board_own += static_cast<double>(start - idle_from) / hz;
            prev_due = due;
            last_write_s = static_cast<double>(wall) / 1e9;
            wrote_since_read = true;
        } else if (kind == 'r') {
            unsigned n = 0;
            double baud = 0;
            unsigned long long sim = 0, last_arrival = 0;
            long long wall = 0;
            if (std::fscanf(in, "%u %lf %llu %llu %lld", &n, &baud, &sim, &last_arrival, &wall) != 5)
                break;
            f.host_line += n * 10.0 / baud;
            arrival = std::max(arrival, last_arrival);
            double at = static_cast<double>(wall) / 1e9;
            if (first_read_s < 0)
                first_read_s = at;
            // Only the first read after a write counts; later reads of the same burst would add
            // that gap again.
            if (wrote_since_read)
                f.host_turn += at - last_write_s;
            wrote_since_read = false;
        } else {
            break;
        }
    }
    std::fclose(in);
    if (late.empty() || first_read_s < 0) {
        f.why = "timing log without bytes";
        return f;
    }
    // The measured gaps contain the pause, which floor_s() adds separately.
    f.host_turn += (first_read_s - tarn_start_s) + (tarn_end_s - last_write_s) - f.pause;
    std::vector<double> final_late;
    // Must run before late is sorted, while the three vectors still share indices. The last byte
    // always qualifies, so final_late is never empty.
    for (std::size_t i = 0; i < late.size(); ++i)
        if (i + 1 == late.size() || dues[i + 1] > dues[i] + 2 * chars[i])
            final_late.push_back(late[i]);
    std::sort(final_late.begin(), final_late.end());
    f.final_bytes = final_late.size();
    f.final_median_us = final_late[final_late.size() / 2];
    f.final_p90_us = final_late[final_late.size() * 9 / 10];
    f.answer_bytes = late.size();
    std::sort(late.begin(), late.end());
    f.lateness_median_us = late[late.size() / 2];
    // For 10 samples this picks index 9; the index stays below the size.
    f.lateness_p90_us = late[late.size() * 9 / 10];
    f.lateness_max_us = late.back();
    return f;
}

} // namespace e2e

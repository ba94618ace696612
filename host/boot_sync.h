// Time thresholds of the boot-mode synchronisation loop, kept apart from the
// port so that a tick counter near its wrap can be tried directly.
#pragma once

#include <cstdint>

enum sync_verdict { sync_go_on, sync_notice, sync_give_up };

struct sync_clock {
    std::uint32_t start;  // tick at which the measurement (re)started
    int noticed;          // the "synchronizing" notice has been printed
};

enum : std::uint32_t { sync_notice_ms = 1000, sync_give_up_ms = 5000 };

// Judges the start of one pass at tick `now`. A tick that has not moved on,
// or that has wrapped (now <= start), restarts the measurement.
sync_verdict sync_check(sync_clock &clock, std::uint32_t now);

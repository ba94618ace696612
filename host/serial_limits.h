// Time limits of the waits for the target, shared by both serial layers.
// A healthy chip answers every byte within milliseconds; the limits only end
// a run whose target has stopped answering (unplugged, reset, wrong board).
#pragma once

enum : unsigned {
    // Silence allowed while waiting for a byte: echoes, the answer to the
    // sync request, block acknowledgements, read-back data.
    reply_limit_ms = 5000,
    // Waits that cover an operation on the whole flash: the boot program's
    // erase before the erase-end byte, and the firmware's blank check.
    erase_limit_ms = 30000,
};

// Printed when a limit runs out (serial-layer style: no program name).
#define SERIAL_TIMEOUT_TEXT "serial r timeout: no answer from target\n"
#define SERIAL_W_TIMEOUT_TEXT "serial w timeout: line does not take data\n"

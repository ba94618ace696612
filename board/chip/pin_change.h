// A change of an input pin's level at a given time: a button pressed or let
// go (--pin-file). The NMI pin, or a bit of a port.
#pragma once

#include "scheduler.h"

namespace board {

constexpr int nmi_pin = -1;   // PinChange::port of the NMI pin

struct PinChange {
    States at = 0;
    int port = nmi_pin;   // an index into port_table, or nmi_pin
    unsigned bit = 0;
    bool level = true;
};

} // namespace board

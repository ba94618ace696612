// The pseudo-terminal the host opens as its serial port, and the symbolic
// link that names its slave side.
#pragma once

#include <string>

namespace board {

class PtyLink {
public:
    PtyLink() = default;
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;
    // Removes the link (when it still points at our slave) and closes.
    ~PtyLink();

    // Opens the master side, raw 9600 8N1 until the host sets its own mode.
    // False with a message on stderr.
    bool open();
    // Makes `link` a symbolic link to the slave side; an existing symbolic
    // link is replaced, anything else is left alone. False with a message.
    bool make_link(const std::string& link);

    int master() const { return master_; }
    const std::string& slave() const { return slave_; }
    // The bit rate the host has set on its end, or `fallback` when unknown.
    double host_rate(double fallback) const;

private:
    int master_ = -1;
    std::string slave_, link_;
};

// Bit rate of a termios speed code (0 when unknown).
double speed_baud(unsigned speed);

} // namespace board

// tarn.exe under Wine: the command that runs a program through the Wine
// script, a COM slot of the shared Wine root, and Wine's line endings.
#pragma once

#include <string>
#include <vector>

namespace support {

// {"/bin/sh", wine_env, "run", program, args...}
std::vector<std::string> wine_command(const std::string &wine_env, const std::string &program,
                                      const std::vector<std::string> &args = {});

// COMn reaches ROOT/tty/comn through Wine's registry; ROOT/slots/n.lock is
// the flock a test holds while it uses COMn (n = 2..64), so that tests
// running at the same time each have a port of their own.
class ComSlot {
public:
    ComSlot() = default;
    ComSlot(const ComSlot &) = delete;
    ComSlot &operator=(const ComSlot &) = delete;
    ~ComSlot() { release(); }

    // Takes a free slot, waiting up to limit_s for one; false if none came.
    bool acquire(const std::string &root, double limit_s = 100);
    void release();                         // removes the link, frees the slot
    bool held() const { return fd_ >= 0; }
    const std::string &port() const { return port_; }   // "COMn"
    const std::string &link() const { return link_; }   // ROOT/tty/comn

private:
    int fd_ = -1;
    std::string port_, link_;
};

// "\r\n" turned into "\n", as a console program's output under Wine.
std::string crlf_to_lf(const std::string &text);

}  // namespace support

/*
 * Builds Wine command lines, shares COM ports between tests through lock files, and normalises
 * line endings. A ComSlot owns its port for as long as it keeps the lock file open.
 */
#include "wine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "process.h"

namespace support {

std::vector<std::string> wine_command(const std::string &wine_env, const std::string &program,
                                      const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"/bin/sh", wine_env, "run", program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

bool ComSlot::acquire(const std::string &root, double limit_s)
{
    release();
    double end = now_s() + limit_s;
    for (;;) {
        for (int n = 2; n <= 64; ++n) {
            std::string lock = root + "/slots/" + std::to_string(n) + ".lock";
            int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            // The lock belongs to this open descriptor, so the kernel frees the slot even when a
            // test dies; the lock file itself stays.
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                fd_ = fd;
                port_ = "COM" + std::to_string(n);
                link_ = root + "/tty/com" + std::to_string(n);
                return true;
            }
            if (fd >= 0) close(fd);
        }
        if (now_s() > end) return false;
        usleep(50000);
    }
}

void ComSlot::release()
{
    if (fd_ < 0) return;
    // The link goes while the lock is still held; after the close, another test could own a link
    // of that name.
    unlink(link_.c_str());
    close(fd_);
    fd_ = -1;
}

std::string crlf_to_lf(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a '\r' directly before '\n' is dropped: "a\r\r\n" becomes "a\r\n".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace support

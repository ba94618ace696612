/*
 * Reads and writes whole files, polls a file for text, and makes and removes scratch folders.
 * Failures come back as plain values: an unreadable file reads as an empty string, a folder that
 * cannot be made as an empty name. Polling is built on the whole-file read, and removal runs a
 * child through process.h.
 */
#include "files.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "process.h"

namespace support {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool wait_for_text(const std::string &path, const std::string &needle,
                   double limit_s, int pid)
{
    double end = now_s() + limit_s;
    while (now_s() < end) {
        if (read_file(path).find(needle) != std::string::npos) return true;
        if (pid > 0) {
            siginfo_t info{};
            // WNOWAIT leaves an ended child unreaped, so wait_for can still collect its status.
            // While the child runs, the call succeeds with si_pid 0, which is why the pid is
            // compared too.
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid) {
                // gone: one last look, the text may have come just before
                return read_file(path).find(needle) != std::string::npos;
            }
        }
        usleep(5000);
    }
    return false;
}

std::string make_temp_dir(const std::string &prefix)
{
    std::string pattern = prefix + "XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return "";
    return name.data();
}

void remove_tree(const std::string &dir)
{
    // Never "", "/" or a top folder such as "/tmp": a failed make_temp_dir
    // must not turn into the removal of someone else's files.
    if (dir.empty() || dir[0] != '/' || dir.find("/..") != std::string::npos ||
        dir.find('/', 1) == std::string::npos || dir.back() == '/')
        return;
    Spawn s;
    s.argv = {"/bin/rm", "-rf", dir};
    run(s, 30);
}

}  // namespace support

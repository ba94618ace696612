/*
 * Reads and writes whole files through POSIX descriptors, reporting outcomes as FileStatus values
 * that file_message turns into text. Regular output goes through make_temporary, write_all and a
 * rename, while other existing targets are opened and written in place. output_file_writable takes
 * the same branch as write_output_file, so its answer concerns the route a later write would use.
 */
#include "board_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace board {

namespace {

bool write_all(int fd, const std::uint8_t* p, std::size_t n)
{
    // write may take only part of the data, so the loop moves on by what was accepted. An
    // interrupted call is repeated; a result of 0 counts as failure, which keeps the loop from
    // spinning.
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string folder_of(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/rom" gives "/", since cutting at index 0 would leave an empty folder name.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file next to `path`, or -1.
int make_temporary(const std::string& path, std::string& name)
{
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // The same folder means the same file system, which rename needs. mkstemp overwrites the six
    // X's in `name`, so the caller gets the real name back.
    name = folder_of(path) + "/." + base + ".XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0)
        return -1;
    // The mode a plain create would give, not mkstemp's 0600.
    mode_t mask = umask(0);
    // The mask can only be read by setting it, so the old one is put back at once. With 022 the
    // file gets mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

bool is_other_than_regular(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, and a path that doesn't exist gives false, so it is handled as
    // a new regular file.
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace

FileStatus read_input_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t expected_size)
{
    // O_NONBLOCK keeps the open of a pipe without a writer from hanging before its type can be
    // checked.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileStatus::cannot_open;
    struct stat st {};
    FileStatus status = FileStatus::ok;
    if (fstat(fd, &st) != 0)
        status = FileStatus::cannot_open;
    else if (!S_ISREG(st.st_mode))
        status = FileStatus::not_a_file;
    else if (expected_size && static_cast<std::size_t>(st.st_size) != expected_size)
        status = FileStatus::wrong_size;
    if (status == FileStatus::ok) {
        // The size taken from fstat fixes how much is read: bytes added later are ignored, and a
        // file that shrank ends the loop early.
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (done != bytes.size())
            status = FileStatus::cannot_open; // it changed while we read it
    }
    close(fd);
    return status;
}

FileStatus write_output_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    if (is_other_than_regular(path)) {
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        bool ok = fd >= 0 && write_all(fd, bytes.data(), bytes.size());
        if (fd >= 0 && close(fd) != 0)
            ok = false;
        return ok ? FileStatus::ok : FileStatus::cannot_write;
    }
    std::string temp;
    int fd = make_temporary(path, temp);
    if (fd < 0)
        return FileStatus::cannot_write;
    // The data is flushed before the rename, so the final name doesn't point to contents that
    // failed to reach the disk.
    bool ok = write_all(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) == 0)
        return FileStatus::ok;
    unlink(temp.c_str());
    return FileStatus::cannot_write;
}

bool output_file_writable(const std::string& path)
{
    if (is_other_than_regular(path))
        return access(path.c_str(), W_OK) == 0;
    std::string temp;
    int fd = make_temporary(path, temp);
    if (fd < 0)
        return false;
    close(fd);
    unlink(temp.c_str());
    return true;
}

std::string file_message(FileStatus status, const std::string& path, std::size_t expected_size)
{
    switch (status) {
    case FileStatus::ok:
        return "";
    case FileStatus::cannot_open:
        return "cannot read " + path;
    case FileStatus::not_a_file:
        return path + " is not a regular file";
    case FileStatus::wrong_size: {
        struct stat st {};
        // The size is looked up again for the message and shows as -1 if the file has gone.
        long long size = stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
        return path + " holds " + std::to_string(size) + " bytes, not " + std::to_string(expected_size);
    }
    case FileStatus::cannot_write:
        return "cannot write " + path;
    }
    return "";
}

} // namespace board

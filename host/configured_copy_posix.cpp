// Configured copy on POSIX systems: the program file is the running
// executable itself, since argv[0] may have come through PATH, and the copy
// gets the original's permission bits so that it runs.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
#include "program_file.h"

static struct stat program_stat;   // permission bits and identity of the original

std::FILE *open_program_file_at(const char *path)
{
    std::FILE *file = std::fopen(path, "rb");
    if (file != nullptr && fstat(fileno(file), &program_stat) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::FILE *open_program_file(const char *invocation, char *name, std::size_t size)
{
    const char *path = invocation;
    char found[name_buffer_size];
#if defined(__linux__)
    const ssize_t n = readlink("/proc/self/exe", found, sizeof found - 1);
    path = "/proc/self/exe";
    if (n > 0) {
        found[n] = '\0';
        if (form_program_file_name(found, rules_posix, name, size) != 0)
            return nullptr;
    } else if (form_program_file_name(path, rules_posix, name, size) != 0) {
        return nullptr;
    }
#else
#ifdef __APPLE__
    std::uint32_t length = sizeof found;
    if (_NSGetExecutablePath(found, &length) == 0)
        path = found;
#endif
    if (form_program_file_name(path, rules_posix, name, size) != 0)
        return nullptr;
    path = name;
#endif
    return open_program_file_at(path);
}

int save_copy(const char *copy_name, const unsigned char *bytes, std::size_t count)
{
    // A copy name that leads back to the original (a link to it) must not
    // truncate the original.
    struct stat existing;
    if (stat(copy_name, &existing) == 0 && existing.st_dev == program_stat.st_dev &&
        existing.st_ino == program_stat.st_ino) {
        std::fprintf(stderr, "'%s' create error\n", copy_name);
        return 1;
    }
    const mode_t mode = program_stat.st_mode & 0777;
    const int fd = open(copy_name, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) {
        std::fprintf(stderr, "'%s' create error\n", copy_name);
        return 1;
    }
    bool written = fchmod(fd, mode) == 0;
    for (std::size_t done = 0; written && done < count;) {
        const ssize_t n = write(fd, bytes + done, count - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            written = false;
    }
    if (close(fd) != 0 || !written) {
        std::fprintf(stderr, "'%s' write error\n", copy_name);
        unlink(copy_name);
        return 1;
    }
    return 0;
}

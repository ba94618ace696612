// Configured-copy mode: writes a copy of tarn's own program file whose
// config_block names the port that the user enters.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "copy_names.h"
#include "qc.h"

#ifdef _WIN32
static const copy_rules native_rules = rules_win32;
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
static const copy_rules native_rules = rules_posix;
static struct stat program_stat;   // permission bits and identity of the original
#endif

static unsigned char *file_buffer; // held until the process ends
static std::size_t file_count;

// Win32 opens the invocation name as the rules form it. POSIX opens the
// running executable itself, since argv[0] may have come through PATH.
static std::FILE *open_program_file(const char *invocation, char *name, std::size_t size)
{
#ifdef _WIN32
    if (form_program_file_name(invocation, rules_win32, name, size) != 0)
        return nullptr;
    return std::fopen(name, "rb");
#else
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
    std::FILE *file = std::fopen(path, "rb");
    if (file != nullptr && fstat(fileno(file), &program_stat) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
#endif
}

// Reads the whole program file, however long it is.
static int read_program_file(std::FILE *file)
{
    std::size_t capacity = 0x10000;
    file_buffer = static_cast<unsigned char *>(std::malloc(capacity));
    file_count = 0;
    while (file_buffer != nullptr) {
        file_count += std::fread(file_buffer + file_count, 1, capacity - file_count, file);
        if (file_count < capacity)
            return std::ferror(file) ? -1 : 0;
        capacity *= 2;
        file_buffer = static_cast<unsigned char *>(std::realloc(file_buffer, capacity));
    }
    return -1;
}

#ifdef _WIN32
static int save_copy(const char *copy_name)
{
    std::FILE *copy = std::fopen(copy_name, "wb");
    if (copy == nullptr) {
        std::fprintf(stderr, "'%s' create error\n", copy_name);
        return 1;
    }
    const bool written = std::fwrite(file_buffer, 1, file_count, copy) == file_count;
    if (std::fclose(copy) != 0 || !written) {
        std::fprintf(stderr, "'%s' write error\n", copy_name);
        std::remove(copy_name);
        return 1;
    }
    return 0;
}
#else
static int save_copy(const char *copy_name)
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
    for (std::size_t done = 0; written && done < file_count;) {
        const ssize_t n = write(fd, file_buffer + done, file_count - done);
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
#endif

int write_configured_copy(const char *invocation_name)
{
    char program_file[name_buffer_size] = ""; // stays empty when the name does not fit
    std::FILE *file = open_program_file(invocation_name, program_file, sizeof program_file);
    if (file == nullptr) {
        std::fprintf(stderr, "command file '%s' open error\n", program_file);
        return 1;
    }
    const int read_result = read_program_file(file);
    std::fclose(file);
    if (read_result != 0) {
        std::fprintf(stderr, "command file '%s' read error\n", program_file);
        return 1;
    }
    // Checked before the prompt, so that nobody types a name that cannot go in.
    unsigned char marker[marker_size];
    copy_config_marker(marker);
    const long field = find_port_field(file_buffer, file_count, marker);
    if (field < 0) {
        std::fprintf(stderr, "command file '%s' holds no port name field\n", program_file);
        return 1;
    }

    char current[port_field_size];
    copy_config_port(current);
    std::printf("Enter COM port name (%s): ", current);
    std::fflush(stdout);
    char entry[entry_buffer_size];
    // Input that ends before a line was read names nothing: no copy is
    // written, since an unattended run should not pass for a configuration.
    if (std::fgets(entry, sizeof entry, stdin) == nullptr) {
        std::fprintf(stderr, "no port name entered\n");
        return 1;
    }
    const char *trimmed = trim_entry(entry);
    const char *new_name = trimmed != nullptr ? trimmed : current;
    std::memcpy(file_buffer + field, new_name, std::strlen(new_name) + 1);

    char copy_name[name_buffer_size];
    if (form_copy_name(program_file, native_rules, copy_name, sizeof copy_name) != 0) {
        std::fprintf(stderr, "'%s' create error\n", program_file);
        return 1;
    }
    if (save_copy(copy_name) != 0)
        return 1;
    std::fprintf(stderr, "New '%s' was created,\nand original file is '%s'.\n", copy_name, program_file);
    return 0;
}

// Name rules of the configured copy.
#include <cstring>
#include "copy_names.h"

// Forms the file names for a configured copy, cleans up a typed entry and locates the port field
// in the program's bytes. The functions keep no state and work only on their arguments. Those that
// fill out count the NUL in size and return -1 when the result does not fit.
static int copy_text(const char *text, char *out, std::size_t size)
{
    const std::size_t n = std::strlen(text);
    if (n >= size)
        return -1;
    std::memcpy(out, text, n + 1);
    return 0;
}

int form_program_file_name(const char *invocation, platform_rules rules, char *out, std::size_t size)
{
    if (rules == rules_posix)
        return copy_text(invocation, out, size);

    // 127 characters, ".exe" and the NUL take exactly these 132 bytes.
    char name[132];
    std::size_t n = 0;
    for (; n < 127 && invocation[n] != '\0'; ++n) {
        char c = invocation[n];
        name[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    name[n] = '\0';
    if (std::strstr(name, ".exe") == nullptr)
        std::strcat(name, ".exe");
    return copy_text(name, out, size);
}

int form_copy_name(const char *program_file, platform_rules rules, char *out, std::size_t size)
{
    const char *base = std::strrchr(program_file, rules == rules_win32 ? '\\' : '/');
    base = base != nullptr ? base + 1 : program_file;
    if (std::strlen(base) + 2 >= size)
        return -1;
    std::strcpy(out, "n-");
    std::strcat(out, base);
    return 0;
}

char *trim_entry(char *entry)
{
    std::size_t n = std::strlen(entry);
    // As signed char, bytes from 0x80 up are negative, so they go along with the line end; a space
    // at the end stays.
    while (n > 0 && static_cast<signed char>(entry[n - 1]) < 0x20)
        entry[--n] = '\0';
    if (n == 0)
        return nullptr;
    while (*entry != '\0' && static_cast<signed char>(*entry) <= 0x20)
        ++entry;
    return entry;
}

long find_port_field(const unsigned char *bytes, std::size_t count, const unsigned char *marker,
                     std::size_t field_size)
{
    enum { marker_length = 4 };
    // Adding on the left keeps a count below 4 from wrapping, as count - marker_length would. With
    // count = 100 the last j tried is 95.
    for (std::size_t j = 0; j + marker_length < count; ++j) {
        if (std::memcmp(bytes + j, marker, marker_length) == 0)
            return j >= field_size ? static_cast<long>(j - field_size) : -1;
    }
    return -1;
}

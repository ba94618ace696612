// Configured copy on Win32: the program file is the invocation name as the
// copy rules form it.
#include <cstdio>
#include "program_file.h"

std::FILE *open_program_file(const char *invocation, char *name, std::size_t size)
{
    if (form_program_file_name(invocation, rules_win32, name, size) != 0)
        return nullptr;
    return std::fopen(name, "rb");
}

int save_copy(const char *copy_name, const unsigned char *bytes, std::size_t count)
{
    std::FILE *copy = std::fopen(copy_name, "wb");
    if (copy == nullptr) {
        std::fprintf(stderr, "'%s' create error\n", copy_name);
        return 1;
    }
    const bool written = std::fwrite(bytes, 1, count, copy) == count;
    if (std::fclose(copy) != 0 || !written) {
        std::fprintf(stderr, "'%s' write error\n", copy_name);
        std::remove(copy_name);
        return 1;
    }
    return 0;
}

// Configured-copy mode: writes a copy of tarn's own program file whose
// config_block names the port that the user enters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "copy_names.h"
#include "program_file.h"
#include "qc.h"

static unsigned char *file_buffer; // held until the process ends
static std::size_t file_count;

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
    const long field = find_port_field(file_buffer, file_count, marker, port_field_size);
    if (field < 0) {
        std::fprintf(stderr, "command file '%s' holds no port name field\n", program_file);
        return 1;
    }

    char current[port_field_size];
    copy_config_port(current);
    std::printf("Enter COM port name (%s): ", current);
    std::fflush(stdout);
    // Win32 reads 15 characters of the line and leaves the rest; POSIX
    // device names are longer, so there the whole line is read and a name
    // that the field cannot hold is refused instead of cut.
    char entry[entry_line_size];
    const int read_size = native_rules == rules_win32 ? entry_buffer_size : entry_line_size;
    // Input that ends before a line was read names nothing: no copy is
    // written, since an unattended run should not pass for a configuration.
    if (std::fgets(entry, read_size, stdin) == nullptr) {
        std::fprintf(stderr, "no port name entered\n");
        return 1;
    }
    const bool whole_line = std::strchr(entry, '\n') != nullptr || std::feof(stdin);
    const char *trimmed = trim_entry(entry);
    const char *new_name = trimmed != nullptr ? trimmed : current;
    if (*new_name == '\0') {
        std::fprintf(stderr, "port name is blank\n");
        return 1;
    }
    if ((native_rules == rules_posix && !whole_line) || std::strlen(new_name) >= port_field_size) {
        std::fprintf(stderr, "port name too long: at most %d characters\n", port_field_size - 1);
        return 1;
    }
    std::memcpy(file_buffer + field, new_name, std::strlen(new_name) + 1);

    char copy_name[name_buffer_size];
    if (form_copy_name(program_file, native_rules, copy_name, sizeof copy_name) != 0) {
        std::fprintf(stderr, "'%s' create error\n", program_file);
        return 1;
    }
    if (save_copy(copy_name, file_buffer, file_count) != 0)
        return 1;
    std::fprintf(stderr, "New '%s' was created,\nand original file is '%s'.\n", copy_name, program_file);
    return 0;
}

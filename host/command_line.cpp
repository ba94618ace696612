// The scan of tarn's command line: option groups of the letters e and v,
// then exactly one S-record file, or the configured-copy switch.
#include <cstdio>
#include <cstring>
#include "fw.h"

void print_usage()
{
    std::fprintf(stderr, "Usage:\n\t%s [/e /v] srecfile\n", program_name);
}

static int is_config_switch(const char *arg)
{
    return std::strcmp(arg, "-config") == 0 || std::strcmp(arg, "/config") == 0;
}

// Applies the letters of one option group (the lead character is skipped).
// Returns 0 when every letter was known.
static int take_option_group(const char *group)
{
    for (const char *c = group + 1; *c != '\0'; ++c) {
        if (*c == 'e')
            option_erase_check = 1;
        else if (*c == 'v')
            option_verify = 1;
        else
            return -1;
    }
    return 0;
}

// Works strictly in argument order, so a wrong letter wins over a wrong
// argument count, and the switch counts only when the scan reaches it.
// POSIX paths begin with "/": there the last argument names the file even
// so (an option group cannot stand last anyway).
int scan_options(int argc, char **argv, int *file_index, platform_rules rules)
{
    int i = 1;
    for (; i < argc; ++i) {
        if (is_config_switch(argv[i]))
            return scan_config;
        if (argv[i][0] != '/' && argv[i][0] != '-')
            break;
        if (rules == rules_posix && argv[i][0] == '/' && i == argc - 1)
            break;
        if (take_option_group(argv[i]) != 0)
            return scan_bad_letter;
    }
    *file_index = i;
    if (argc - i != 1)
        return scan_bad_count;
    return scan_flash_run;
}

int set_srec_path(const char *arg)
{
    if (std::strlen(arg) >= sizeof srec_path)
        return -1;
    std::strcpy(srec_path, arg);
    return 0;
}

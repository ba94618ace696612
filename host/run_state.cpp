// State that several steps of a flashing run share. All of it is zero at
// process start; the option flags are only ever set.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "fw.h"

const char program_name[] = "tarn";
int option_erase_check;
int option_verify;
char srec_path[256];

void fail_run(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(1);
}

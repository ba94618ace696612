#include <cstdio>
#include "fw.h"
#include "qc.h"

int main(int argc, char **argv)
{
    (void)argc; (void)argv;
    load_port_name();
    std::fprintf(stderr, "Usage:\n\t%s [/e /v] srecfile\n", program_name);
    return -1;
}

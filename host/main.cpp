// tarn: one process does one configured copy or one flashing run.
#include <cstdio>
#include <cstdlib>
#include "fw.h"
#include "qc.h"

// Turns the scan result into a configured copy, a usage message or a flashing run, which reads its
// file before touching the port.
int main(int argc, char **argv)
{
    load_port_name();

    int file_index = argc;
    switch (scan_options(argc, argv, &file_index, native_rules)) {
    case scan_config:
        return write_configured_copy(argv[0]);
    case scan_bad_letter:
        print_usage();
        std::exit(1);
    case scan_bad_count:
        print_usage();
        return -1;
    default:
        break;
    }

    if (set_srec_path(argv[file_index]) != 0)
        fail_run("%s: file name too long, at most %d characters: '%s'\n", program_name,
                 static_cast<int>(sizeof srec_path - 1), argv[file_index]);

    load_srecords(srec_path);
    // Registered before the open because comm_open itself can fail with the port already open;
    // after a normal close this second call returns at once.
    std::atexit(comm_close);
    comm_open(port_name, 9600);
    boot_upload();
    run_flash_commands();
    comm_close();
    return 0;
}

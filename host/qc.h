// Configuration block and configured copy of tarn (module qc).
#pragma once

// The port-name field holds a name and its NUL: 32 bytes on Win32 ("COM1"
// and the like); 256 on POSIX, where /dev/serial/by-id/... names run to 80
// characters and more.
#ifdef _WIN32
enum { port_field_size = 32, marker_size = 4 };
#else
enum { port_field_size = 256, marker_size = 4 };
#endif
struct config_record {
    char port[port_field_size];
    char marker[marker_size];
};
extern const config_record config_block;
extern char port_name[port_field_size];

void load_port_name();
// Run-time reads of config_block: the port name (at most port_field_size - 1
// characters and the NUL) and the 4 marker bytes.
void copy_config_port(char *out);
void copy_config_marker(unsigned char *out);
int write_configured_copy(const char *invocation_name);

// Configuration block and configured copy of tarn (module qc).
#pragma once

enum { port_field_size = 32, marker_size = 4 };
struct config_record {
    char port[port_field_size];
    char marker[marker_size];
};
extern const config_record config_block;
extern char port_name[port_field_size];

void load_port_name();
// Run-time reads of config_block: the port name (at most 31 characters and
// the NUL, into 32 bytes) and the 4 marker bytes.
void copy_config_port(char *out);
void copy_config_marker(unsigned char *out);
int write_configured_copy(const char *invocation_name);

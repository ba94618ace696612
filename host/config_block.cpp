// The port name that tarn opens, kept in initialised data so that the
// configured-copy mode can find and change it in the program file.
#include "qc.h"

// TARN_DEFAULT_PORT, the first serial port of the platform, comes from the
// build (host/CMakeLists.txt).
// These four initialiser bytes are the only place the marker is spelt out:
// every other use reads it back from config_block, so the program file holds
// the marker exactly once.
const config_record config_block = {TARN_DEFAULT_PORT, {'Z', 'R', '\x03', 'D'}};
char port_name[port_field_size];

// config_block is read through volatile so that the compiler cannot fold the
// built-in name into the code: a configured copy changes only the data.
void copy_config_port(char *out)
{
    const volatile char *field = config_block.port;
    int i = 0;
    for (; i < port_field_size - 1 && field[i] != '\0'; ++i)
        out[i] = field[i];
    out[i] = '\0';
}

void copy_config_marker(unsigned char *out)
{
    const volatile char *marker = config_block.marker;
    for (int i = 0; i < marker_size; ++i)
        out[i] = static_cast<unsigned char>(marker[i]);
}

void load_port_name() { copy_config_port(port_name); }

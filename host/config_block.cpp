#include <cstring>
#include "qc.h"

// The port name that tarn opens, kept in initialised data so that the
// configured-copy mode can find and change it in the program file.
#ifdef _WIN32
#define TARN_DEFAULT_PORT "COM1"
#else
#define TARN_DEFAULT_PORT "/dev/ttyS0"
#endif
const config_record config_block = {TARN_DEFAULT_PORT, {'Z', 'R', '\x03', 'D'}};
char port_name[port_field_size];

void load_port_name() { std::strcpy(port_name, config_block.port); }

// Placeholder bodies until the S-record loader and the configured copy land.
#include <cstdio>
#include <cstdlib>
#include "fw.h"
#include "qc.h"

int write_configured_copy(const char *) { std::fputs("configured copy: not built yet\n", stderr); return 1; }

#include "fw.h"

const char program_name[] = "tarn";
int option_erase_check;
int option_verify;
char srec_path[256];

// The rules of the Win32 build (platform_rules.h).
#include "platform_rules.h"

const platform_rules native_rules = rules_win32;

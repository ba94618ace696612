// The rules of the POSIX build (platform_rules.h).
#include "platform_rules.h"

const platform_rules native_rules = rules_posix;

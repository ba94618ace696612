// Where tarn's two builds differ on purpose, beyond the serial port: the
// rules are plain values, so that both sets can be tried on any build.
#pragma once

enum platform_rules { rules_win32, rules_posix };

// The rules of this build (platform_posix.cpp or platform_win32.cpp).
extern const platform_rules native_rules;

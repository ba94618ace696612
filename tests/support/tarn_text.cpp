/*
 * Builds the expected messages from small pieces: the ruler, bar and size functions return
 * fragments that the write and verify texts join. The last two functions make bytes readable in
 * test output.
 */
#include "tarn_text.h"

#include <cstdio>

namespace support {

const char ruler[] = "I----+----I----+----I----+----I----+----I----+----I\rI";

std::string boot_text(int write_program_bytes)
{
    std::string dots;
    // A started group of 16 counts as a full one: 100 bytes give 7 dots.
    for (int k = 0; k < write_program_bytes; k += 16)
        dots += ".";
    return "sending write-program" + dots + " erasing... \n";
}

std::string bar(int done, int used)
{
    if (used == 0) return "";
    // The division rounds down: 1 of 3 blocks gives 50 / 3 = 16 marks.
    return std::string(static_cast<std::size_t>(done * bar_columns / used), '#');
}

std::string kb_written(int blocks)
{
    char s[64];
    // 3 blocks are 1536 bytes, shown as 1.5 KB.
    std::snprintf(s, sizeof s, "\n%.1f KB written\n", blocks * block_bytes / 1024.0);
    return s;
}

std::string write_ok_text(const std::string &shown, int used)
{
    return "writing '" + shown + "'\n" + ruler + bar(used, used) + kb_written(used);
}

std::string verify_ok_text(int used)
{
    return std::string("verifying\n") + ruler + bar(used, used) + "\n";
}

std::string hex32(const unsigned char *bytes)
{
    std::string s;
    char hex[3];
    for (int i = 0; i < 32; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        s += hex;
    }
    return s;
}

std::string visible(const std::string &s)
{
    std::string v;
    char hex[8];
    for (unsigned char c : s) {
        // A real line break follows the visible "\n", keeping the text's line layout.
        if (c == '\n') v += "\\n\n";
        else if (c == '\r') v += "\\r";
        else if (c == '\a') v += "\\a";
        else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            v += hex;
        } else v += static_cast<char>(c);
    }
    return v;
}

}  // namespace support

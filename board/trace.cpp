/*
 * Formats each event into one line and hands it to the file, the memory capture or both, doing no
 * formatting when neither is on.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>

namespace board {

bool Trace::open(const std::string& path)
{
    return file_.open(path, "--trace");
}

void Trace::log(std::uint64_t states, const char* source, const char* fmt, ...)
{
    if (!enabled())
        return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    // Longer text is cut to 511 characters, which bounds the line.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    char line[600];
    std::snprintf(line, sizeof line, "%llu %s %s\n",
                  static_cast<unsigned long long>(states), source, text);
    file_.write(line);
    if (capturing_)
        captured_ += line;
}

void Trace::flush()
{
    file_.flush();
}

} // namespace board

#include "trace.h"

#include <cstdarg>

namespace board {

Trace::~Trace()
{
    if (file_)
        std::fclose(file_);
}

bool Trace::open(const std::string& path)
{
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void Trace::log(std::uint64_t states, const char* source, const char* fmt, ...)
{
    if (!enabled())
        return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    char line[600];
    std::snprintf(line, sizeof line, "%llu %s %s\n",
                  static_cast<unsigned long long>(states), source, text);
    if (file_)
        std::fputs(line, file_);
    if (capturing_)
        captured_ += line;
}

void Trace::flush()
{
    if (file_)
        std::fflush(file_);
}

} // namespace board

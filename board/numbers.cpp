#include "numbers.h"

#include <cerrno>
#include <cstdlib>

namespace board {

bool parse_number(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || text[0] == '-')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno || *end)
        return false;
    value = v;
    return true;
}

bool parse_real(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end)
        return false;
    value = v;
    return true;
}

} // namespace board

#include "numbers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace board {

bool parse_number(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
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
    unsigned char first = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    if (!std::isdigit(first) && first != '.')
        return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno || *end)
        return false;
    value = v;
    return true;
}

} // namespace board

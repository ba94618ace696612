/*
 * Converts text to numbers with the C library, but looks at the first character itself, because
 * strtoull and strtod skip blanks and take a sign. The caller's variable is written only when the
 * whole text was used without a range error, so it keeps its old value on failure.
 */
#include "numbers.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace board {

bool parse_number(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    // Base 0 would read a leading 0 as octal ("010" as 8, "08" refused):
    // only "0x"/"0X" chooses hexadecimal, every other number is decimal.
    const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    // Without this test "0x" alone would pass as 0: strtoull converts nothing and leaves end on
    // the closing NUL.
    if (!std::isxdigit(static_cast<unsigned char>(*digits)))
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
    if (errno || *end)
        return false;
    value = v;
    return true;
}

int hex_digit_value(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parse_real(const std::string& text, double& value)
{
    unsigned char first = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    // This also keeps out "inf" and "nan", which strtod takes. A lone "." gets through, but strtod
    // leaves end on it and the check below refuses it.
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

/*
 * Steps through a byte buffer line by line and turns a record's hex digits into bytes. next() sets
 * the bounds that decode_hex() reads, so it must have returned true first.
 */
#include "record_text.h"

#include "numbers.h"

namespace board {

bool RecordLines::next()
{
    while (pos_ < text_.size()) {
        ++number_;
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] != '\n')
            ++end;
        at_ = pos_;
        stop_ = end;
        if (stop_ > at_ && text_[stop_ - 1] == '\r')
            --stop_;
        // Without a final newline this lands one past the end, and the loop test stops there.
        pos_ = end + 1;
        if (stop_ > at_)
            return true;
    }
    return false;
}

bool RecordLines::decode_hex(std::size_t from, std::vector<std::uint8_t>& bytes, std::string& what) const
{
    bytes.clear();
    for (std::size_t i = at_ + from; i < stop_; i += 2) {
        if (i + 1 >= stop_) {
            what = "odd number of hex digits";
            return false;
        }
        int hi = hex_digit_value(text_[i]), lo = hex_digit_value(text_[i + 1]);
        if (hi < 0 || lo < 0) {
            // Columns are reported from 1: a bad digit at index 4 reads as column 5.
            std::size_t bad = hi < 0 ? i : i + 1;
            what = std::string("bad hex digit '") + static_cast<char>(text_[bad]) + "' in column " +
                   std::to_string(bad - at_ + 1);
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

} // namespace board

// What the S-record and Intel HEX readers share: lines of text (LF or CR LF
// endings, blank lines skipped) and the hex digits of a record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace board {

// Walks the lines of `text` one at a time.
class RecordLines {
public:
    explicit RecordLines(const std::vector<std::uint8_t>& text) : text_(text) {}
    // The next line that is not blank: false at the end of the text.
    bool next();
    unsigned number() const { return number_; }   // of the line last given, from 1
    std::size_t length() const { return stop_ - at_; }
    std::uint8_t operator[](std::size_t i) const { return text_[at_ + i]; }
    // Decodes the hex digits from column `from` (0-based) to the end of the
    // line into `bytes`; false with the reason in `what` on a bad digit or an
    // odd count.
    bool decode_hex(std::size_t from, std::vector<std::uint8_t>& bytes, std::string& what) const;

private:
    const std::vector<std::uint8_t>& text_;
    std::size_t pos_ = 0, at_ = 0, stop_ = 0;
    unsigned number_ = 0;
};

} // namespace board

// The form in which tarn carries a target program: a 32-bit length followed
// by that many bytes. `target_payload` is the view the host reads through.
#pragma once

#include <cstddef>
#include <cstdint>

template <std::size_t N> struct target_payload_record {
    std::int32_t length;
    unsigned char bytes[N];
};

struct target_payload {
    const std::int32_t &length;
    const unsigned char *bytes;
};

extern const target_payload write_program;
extern const target_payload writer_firmware;

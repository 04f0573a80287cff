// Sizes of what is held in memory from counts kept 64 bits wide: file
// offsets, lines and columns stay 64-bit on every processor, and a value
// taken from them as a size of something in memory must fit a size_t. On a
// 32-bit processor it need not, so the conversion says where it is assumed
// and checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/assertions.h"

// The value as a size; it must fit.
inline std::size_t as_size(std::uint64_t value) {
    MURV_ASSERT(value <= std::numeric_limits<std::size_t>::max());
    return static_cast<std::size_t>(value);
}

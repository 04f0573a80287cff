// What each of the four phases returns to the driver.
#pragma once

#include <cstdint>

using phase_result = std::int16_t;

constexpr phase_result PHASE_DONE = 0;
// The phase has already printed why: a file it could not open, read or write.
constexpr phase_result PHASE_FAILED = -1;

// The wall clock as both programs stamp records with it.
#pragma once

#include <cstdint>

namespace lq {

// Milliseconds since the Unix epoch, 0 before 1970.
std::uint64_t now_unix_ms();

}  // namespace lq

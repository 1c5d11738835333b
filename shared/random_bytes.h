// Bytes from the kernel's random source, for names and identifiers that must not repeat.
#pragma once

#include <cstddef>

namespace lq {

// Fills `size` bytes at `buffer`, retrying when a signal interrupts: 0, or the errno that stopped
// it.
int fill_random(void* buffer, std::size_t size);

}  // namespace lq

// Bytes from the kernel's random source, for names and identifiers that must not repeat.
#pragma once

#include <cstddef>
#include <string>

namespace lq {

// Fills `size` bytes at `buffer`, retrying when a signal interrupts: 0, or the errno that stopped
// it.
int fill_random(void* buffer, std::size_t size);

// A random (version 4) UUID in its hyphenated lower-case form, 36 characters, into `text`: 0, or
// the errno of the random source.
int random_uuid_v4(std::string& text);

}  // namespace lq

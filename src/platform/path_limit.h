// The longest path the system takes, so the pages refuse a path for being too long only where the
// system itself would, and not by a figure of another system's.
#pragma once

#include <cstddef>

namespace lq::platform {

// Bytes of the longest path the system opens (its PATH_MAX less the terminating NUL), as the root
// folder's file system reports it; the system's fixed PATH_MAX when it does not say.
std::size_t longest_path_bytes();

}  // namespace lq::platform

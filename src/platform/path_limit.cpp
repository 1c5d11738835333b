#include "platform/path_limit.h"

#include <unistd.h>

#include <climits>

namespace lq::platform {

std::size_t longest_path_bytes() {
  const long reported = ::pathconf("/", _PC_PATH_MAX);
  const long limit = reported > 1 ? reported : PATH_MAX;
  return static_cast<std::size_t>(limit - 1);
}

}  // namespace lq::platform

#include "lib/os_error.h"

#include <cstring>

namespace lq {

std::string os_error_text(int error) {
  return std::strerror(error) + std::string(" (os error ") + std::to_string(error) + ")";
}

std::string path_error_text(std::string_view action, std::string_view path, int error) {
  return "failed to " + std::string(action) + " at path: " + std::string(path) +
         " with error: " + os_error_text(error);
}

}  // namespace lq

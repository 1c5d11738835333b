#include "platform/path_error.h"

#include "os_error.h"

namespace lq {

std::string path_error_text(std::string_view action, std::string_view path, int error) {
  return "failed to " + std::string(action) + " at path: " + std::string(path) +
         " with error: " + os_error_text(error);
}

}  // namespace lq

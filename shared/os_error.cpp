#include "os_error.h"

#include <system_error>

namespace lq {

std::string os_error_text(int error) {
  // The category's message is the C library's text for the code, without strerror's shared buffer.
  return std::generic_category().message(error) + " (os error " + std::to_string(error) + ")";
}

}  // namespace lq

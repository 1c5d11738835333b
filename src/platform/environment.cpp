#include "platform/environment.h"

#include <cstdlib>

namespace lq::platform {

std::optional<std::string> environment_setting(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace lq::platform

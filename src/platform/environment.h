// Settings that reach the application through its process environment (a test's own servers and
// folders, a private mirror): a variable that is unset or empty counts as not given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lq::platform {

std::optional<std::string> environment_setting(std::string_view name);

}  // namespace lq::platform

// The one form in which both programs report an operating-system error:
// "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace lq {

// "<system message> (os error <code>)" for an errno value.
std::string os_error_text(int error);

}  // namespace lq

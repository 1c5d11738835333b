// The one form in which the core reports an operating-system error to the pages:
// "No such file or directory (os error 2)".
#pragma once

#include <string>
#include <string_view>

namespace lq {

std::string os_error_text(int error);

// "failed to <action> at path: <path> with error: <os_error_text>": the sentence of every failed
// file operation a page asked for.
std::string path_error_text(std::string_view action, std::string_view path, int error);

}  // namespace lq

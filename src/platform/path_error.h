// The sentence of every failed file operation a page asked for.
#pragma once

#include <string>
#include <string_view>

namespace lq {

// "failed to <action> at path: <path> with error: <os_error_text>".
std::string path_error_text(std::string_view action, std::string_view path, int error);

}  // namespace lq

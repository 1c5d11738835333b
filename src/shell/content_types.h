// The content type the shell answers a page asset or a local file with, by the file's extension
// (case-insensitive); "application/octet-stream" for any other extension.
#pragma once

#include <string_view>

namespace lq::shell {

std::string_view content_type(std::string_view path);

}  // namespace lq::shell

// Character-level views of UTF-8 text for the workflow checks: lengths in code points and Unicode
// White_Space. The texts come from the JSON reader, which accepts only well-formed UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace lq::workflows {

std::size_t count_code_points(std::string_view text);

// Empty or made only of Unicode White_Space characters.
bool is_blank(std::string_view text);

// The text without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace lq::workflows

// The model number and suffix of an NVIDIA or AMD adapter, read from the text after its family word
// ("4070 Ti SUPER" -> 4070 and "-ti-super"). Only the word lists of a fixed table are accepted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lq::usage {

// (number, suffix): 3 or 4 leading digits and one of "", "-ti", "-xt", "-xtx", "-gre", "-super",
// "-laptop", "-ti-super", "-ti-laptop", "-super-laptop", "-ti-super-laptop". The caller has
// lowered the text and removed the white space before it.
std::optional<std::pair<std::string, std::string>> normalize_gpu_model_number(
    std::string_view text);

}  // namespace lq::usage

// The processor's model family for the device facts: Intel Core Ultra, Intel Core i3 to i9, AMD
// Ryzen and Apple M1 to M5, with the tier and the whole model number ("intel-core-i7-10700k",
// "amd-ryzen-9-7950x3d", "apple-m2-pro"); every other name has none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lq::usage {

// 3 to 5 digits and an accepted suffix, as the leading run of letters and digits of `text`.
std::optional<std::string> parse_cpu_model_number(std::string_view text);

std::optional<std::string> cpu_model_family(const std::optional<std::string>& name);

}  // namespace lq::usage

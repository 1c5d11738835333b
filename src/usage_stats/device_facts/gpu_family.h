// The graphics facts: the vendor word of each adapter by its PCI vendor id, and one coarse model
// family per adapter from its description ("nvidia-rtx-4070-ti-super", "amd-vega-56",
// "amd-radeon-780m", "intel-iris-xe", "intel-arc-a770", "apple-m2-pro"). The description itself is
// never reported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_facts.h"

namespace lq::usage {

// "amd", "nvidia", "qualcomm", "intel" or "other".
std::string gpu_vendor_name(std::uint32_t vendor_id);

// 1 or 2 leading digits with nothing, or "graphics", after them once trimmed.
std::optional<std::string> parse_vega_number(std::string_view text);

// Each takes the lowered description.
std::optional<std::string> apple_gpu_family(std::string_view lowered);
std::optional<std::string> intel_gpu_family(std::string_view lowered);
// The whole chain: Apple, then NVIDIA, then AMD, then Intel.
std::optional<std::string> gpu_model_family(std::string_view lowered);

// Fills the two lists from the adapters in their order, each vendor word and each model once.
void collect_gpu_facts(const std::vector<platform::GraphicsAdapter>& adapters,
                       std::vector<std::string>& vendors, std::vector<std::string>& models);

}  // namespace lq::usage

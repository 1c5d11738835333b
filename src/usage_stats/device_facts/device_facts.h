// The device facts the pages turn into "device" usage events: logical processors, memory in whole
// GiB, the vendors and model families of the graphics adapters, the processor's model family and
// the preferred interface language. Gathered afresh on every call; a fact that cannot be gathered
// is null or an empty list, never an error.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq::usage {

struct DeviceFacts {
  std::uint32_t cores = 0;
  std::optional<std::uint32_t> ram_gb;
  std::vector<std::string> gpu_vendors;
  std::optional<std::string> cpu_model;
  std::vector<std::string> gpu_models;
  std::optional<std::string> system_language;
  bool operator==(const DeviceFacts&) const = default;
};

// Bytes in GiB, rounded half away from zero and held to 32 bits; none stays none.
std::optional<std::uint32_t> ram_gb(std::optional<std::uint64_t> total_bytes);

// "EN_us" -> "en-US", "zh-hans-cn" -> "zh-Hans-CN"; none for any other shape.
std::optional<std::string> normalize_language_tag(std::string_view name);

// Every fact but `cores`.
DeviceFacts collect_device_facts();

// The answer of usage_stats_device, every fact with the processor count:
// {"cores","ramGb","gpuVendors","cpuModel","gpuModels","systemLanguage"}, all six always present.
nlohmann::json usage_stats_device();

}  // namespace lq::usage

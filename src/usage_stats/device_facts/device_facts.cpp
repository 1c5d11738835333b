#include "usage_stats/device_facts/device_facts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/languages.h"
#include "platform/system_facts.h"
#include "usage_stats/device_facts/cpu_model.h"
#include "usage_stats/device_facts/gpu_family.h"
#include "usage_stats/device_facts/text_rules.h"

namespace lq::usage {
namespace {

bool all_letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_alpha(c); });
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_digit(c); });
}

std::optional<std::string> system_language() {
  const auto languages = platform::system_ui_languages();
  if (languages.empty()) return std::nullopt;
  return normalize_language_tag(languages.front());
}

}  // namespace

std::optional<std::uint32_t> ram_gb(std::optional<std::uint64_t> total_bytes) {
  if (!total_bytes) return std::nullopt;
  const double gib = std::round(static_cast<double>(*total_bytes) / 1'073'741'824.0);
  constexpr double kLargest = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::clamp(gib, 0.0, kLargest));
}

std::optional<std::string> normalize_language_tag(std::string_view name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '_', '-');
  std::vector<std::string_view> pieces;
  std::string_view rest = text;
  while (true) {
    const auto dash = rest.find('-');
    pieces.push_back(rest.substr(0, dash));
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  if (pieces.size() > 3) return std::nullopt;
  const std::string_view language = pieces.front();
  if (language.size() < 2 || language.size() > 3 || !all_letters(language)) return std::nullopt;
  std::string tag = ascii_lower(language);
  bool script = false;
  bool region = false;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string_view piece = pieces[i];
    if (piece.size() == 4 && all_letters(piece)) {
      if (script || region) return std::nullopt;
      script = true;
      tag += "-" + ascii_upper(piece.substr(0, 1)) + ascii_lower(piece.substr(1));
    } else if ((piece.size() == 2 && all_letters(piece)) ||
               (piece.size() == 3 && all_digits(piece))) {
      if (region) return std::nullopt;
      region = true;
      tag += "-" + ascii_upper(piece);
    } else {
      return std::nullopt;
    }
  }
  return tag;
}

DeviceFacts collect_device_facts() {
  DeviceFacts facts;
  facts.ram_gb = ram_gb(platform::total_physical_memory());
  facts.cpu_model = cpu_model_family(platform::processor_name());
  collect_gpu_facts(platform::graphics_adapters(), facts.gpu_vendors, facts.gpu_models);
  facts.system_language = system_language();
  return facts;
}

nlohmann::json usage_stats_device() {
  DeviceFacts facts = collect_device_facts();
  facts.cores = platform::logical_processor_count();
  const auto optional = [](const auto& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  };
  return {{"cores", facts.cores},
          {"ramGb", optional(facts.ram_gb)},
          {"gpuVendors", facts.gpu_vendors},
          {"cpuModel", optional(facts.cpu_model)},
          {"gpuModels", facts.gpu_models},
          {"systemLanguage", optional(facts.system_language)}};
}

}  // namespace lq::usage

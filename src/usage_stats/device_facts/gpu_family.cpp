#include "usage_stats/device_facts/gpu_family.h"

#include <algorithm>

#include "text/unicode_text.h"
#include "usage_stats/device_facts/gpu_model_number.h"
#include "usage_stats/device_facts/text_rules.h"

namespace lq::usage {
namespace {

using namespace text_rules;

bool has(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
  return trim_white_space(text);
}

// An NVIDIA or AMD model from the number reader: "<prefix><word>-<number><suffix>".
std::optional<std::string> numbered_model(std::string_view rest, const std::string& prefix) {
  const auto model = normalize_gpu_model_number(skip_spaces(rest));
  if (!model) return std::nullopt;
  return prefix + "-" + model->first + model->second;
}

// The NVIDIA rule; none in the outer optional passes the description on.
std::optional<std::optional<std::string>> nvidia_family(std::string_view lowered) {
  for (const std::string_view word : {"rtx", "gtx"}) {
    std::string_view rest;
    if (after(lowered, word, rest)) return numbered_model(rest, "nvidia-" + std::string(word));
  }
  return std::nullopt;
}

std::optional<std::string> vega_model(std::string_view text) {
  const auto number = parse_vega_number(text);
  if (!number) return std::nullopt;
  return "amd-vega-" + *number;
}

// The "radeon" sub-rule of the AMD rule.
std::optional<std::optional<std::string>> radeon_family(std::string_view lowered) {
  std::string_view rest;
  if (!after(lowered, "radeon", rest)) return std::nullopt;
  rest = skip_spaces(rest);
  if (rest.starts_with("(tm)")) rest = skip_spaces(rest.substr(4));
  if (rest == "graphics") return std::optional<std::string>("amd-radeon-graphics");
  const std::string_view digits = digit_run(rest);
  rest.remove_prefix(digits.size());
  std::string marker;
  if (rest.starts_with('m')) {
    marker = "m";
    rest.remove_prefix(1);
  }
  const std::string_view tail = trimmed(rest);
  if (digits.size() == 3 && (tail.empty() || tail == "graphics")) {
    return std::optional<std::string>("amd-radeon-" + std::string(digits) + marker);
  }
  return std::nullopt;
}

// The AMD rule; none in the outer optional passes the description on.
std::optional<std::optional<std::string>> amd_family(std::string_view lowered) {
  std::string_view rest;
  if (after(lowered, "rx", rest)) {
    rest = skip_spaces(rest);
    if (rest.starts_with("vega ")) return vega_model(rest.substr(5));
    return numbered_model(rest, "amd-rx");
  }
  if (after(lowered, "vega", rest)) return vega_model(skip_spaces(rest));
  return radeon_family(lowered);
}

}  // namespace

std::string gpu_vendor_name(std::uint32_t vendor_id) {
  switch (vendor_id) {
    case 0x1002:
    case 0x1022:
      return "amd";
    case 0x10DE:
      return "nvidia";
    case 0x5143:
      return "qualcomm";
    case 0x8086:
      return "intel";
    default:
      return "other";
  }
}

std::optional<std::string> parse_vega_number(std::string_view text) {
  const std::string_view digits = digit_run(text);
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  const std::string_view tail = trimmed(text.substr(digits.size()));
  if (!tail.empty() && tail != "graphics") return std::nullopt;
  return std::string(digits);
}

std::optional<std::string> apple_gpu_family(std::string_view lowered) {
  std::string_view rest;
  if (!after(lowered, "apple", rest)) return std::nullopt;
  rest = skip_spaces(rest);
  if (rest.size() < 2 || rest[0] != 'm' || rest[1] < '1' || rest[1] > '5') return std::nullopt;
  std::string family = std::string("apple-m") + rest[1];
  rest = skip_spaces(rest.substr(2));
  for (const std::string_view tier : {"ultra", "max", "pro"}) {
    if (rest.starts_with(tier)) {
      family += "-" + std::string(tier);
      rest = skip_spaces(rest.substr(tier.size()));
      break;
    }
  }
  if (!rest.empty() && rest != "gpu") return std::nullopt;
  return family;
}

std::optional<std::string> intel_gpu_family(std::string_view lowered) {
  if (!has(lowered, "intel")) return std::nullopt;
  for (const std::string_view key : {"arc", "iris xe", "iris", "uhd"}) {
    std::string_view rest;
    if (!after(lowered, key, rest)) continue;
    rest = skip_spaces(rest);
    if (rest.starts_with("(tm)")) rest.remove_prefix(4);
    rest = skip_spaces(rest);
    if (key == "iris xe") return "intel-iris-xe";
    if (key == "iris") return "intel-iris";
    if (key == "uhd") {
      if (rest.starts_with("graphics")) rest = skip_spaces(rest.substr(8));
      const std::string_view digits = digit_run(rest);
      if (digits.size() == 3 && trimmed(rest.substr(3)).empty()) {
        return "intel-uhd-" + std::string(digits);
      }
      return "intel-uhd";
    }
    if (rest.empty() || (rest.front() != 'a' && rest.front() != 'b')) return std::nullopt;
    const char letter = rest.front();
    const std::string_view digits = digit_run(rest.substr(1));
    const std::string_view tail = trimmed(rest.substr(1 + digits.size()));
    if (digits.size() == 3 && (tail.empty() || tail == "graphics")) {
      return "intel-arc-" + std::string(1, letter) + std::string(digits);
    }
    return "intel-arc";
  }
  return std::nullopt;
}

std::optional<std::string> gpu_model_family(std::string_view lowered) {
  if (has(lowered, "apple")) return apple_gpu_family(lowered);
  if (has(lowered, "nvidia")) {
    if (auto decided = nvidia_family(lowered)) return *decided;
  }
  if (has(lowered, "amd") || has(lowered, "radeon")) {
    if (auto decided = amd_family(lowered)) return *decided;
  }
  return intel_gpu_family(lowered);
}

void collect_gpu_facts(const std::vector<platform::GraphicsAdapter>& adapters,
                       std::vector<std::string>& vendors, std::vector<std::string>& models) {
  const auto add_once = [](std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
  };
  for (const auto& adapter : adapters) {
    add_once(vendors, gpu_vendor_name(adapter.vendor_id));
    if (auto model = gpu_model_family(ascii_lower(adapter.description))) {
      add_once(models, std::move(*model));
    }
  }
}

}  // namespace lq::usage

#include "usage_stats/device_facts/cpu_model.h"

#include <array>

#include "usage_stats/device_facts/text_rules.h"

namespace lq::usage {
namespace {

using namespace text_rules;

// The one-character tier after `word`, then the model number after any separators.
std::optional<std::string> tier_and_number(std::string_view lowered, std::string_view word,
                                           std::string_view tiers, const std::string& prefix) {
  std::string_view rest;
  if (!after(lowered, word, rest)) return std::nullopt;
  rest = skip_spaces(rest);
  if (rest.empty() || tiers.find(rest.front()) == std::string_view::npos) return std::nullopt;
  const char tier = rest.front();
  const auto number = parse_cpu_model_number(skip_separators(rest.substr(1)));
  if (!number) return std::nullopt;
  return prefix + tier + "-" + *number;
}

std::optional<std::string> core_family(std::string_view lowered) {
  for (const std::string_view tier : {"i9", "i7", "i5", "i3"}) {
    std::string_view rest;
    if (!after(lowered, tier, rest)) continue;
    if (auto number = parse_cpu_model_number(skip_separators(rest))) {
      return "intel-core-" + std::string(tier) + "-" + *number;
    }
  }
  return std::nullopt;
}

std::optional<std::string> apple_family(std::string_view lowered) {
  std::string_view rest;
  after(lowered, "apple", rest);
  rest = skip_spaces(rest);
  if (rest.size() < 2 || rest[0] != 'm') return std::nullopt;
  const char generation = rest[1];
  if (generation < '1' || generation > '5') return std::nullopt;
  std::string_view tail = skip_spaces(rest.substr(2));
  std::string family = std::string("apple-m") + generation;
  for (const std::string_view variant : {"ultra", "max", "pro"}) {
    if (!tail.starts_with(variant)) continue;
    tail.remove_prefix(variant.size());
    if (!skip_spaces(tail).empty()) return std::nullopt;
    return family + "-" + std::string(variant);
  }
  if (!tail.empty()) return std::nullopt;
  return family;
}

}  // namespace

std::optional<std::string> parse_cpu_model_number(std::string_view text) {
  std::size_t run = 0;
  while (run < text.size() && is_ascii_alnum(text[run])) ++run;
  const std::string_view word = text.substr(0, run);
  const std::size_t digits = digit_run(word).size();
  if (digits < 3 || digits > 5) return std::nullopt;
  static constexpr std::array<std::string_view, 15> kSuffixes = {
      "", "f", "g", "h", "k", "p", "t", "u", "v", "x", "kf", "hx", "hs", "ks", "x3d"};
  const std::string_view suffix = word.substr(digits);
  for (const auto accepted : kSuffixes) {
    if (suffix == accepted) return std::string(word);
  }
  return std::nullopt;
}

std::optional<std::string> cpu_model_family(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const std::string lowered = ascii_lower(*name);
  const auto has = [&](std::string_view word) { return lowered.find(word) != std::string::npos; };
  if (has("intel") && has("ultra")) {
    return tier_and_number(lowered, "ultra", "579", "intel-core-ultra-");
  }
  if (has("intel") && has("core")) return core_family(lowered);
  if (has("amd") && has("ryzen")) return tier_and_number(lowered, "ryzen", "3579", "amd-ryzen-");
  if (has("apple")) return apple_family(lowered);
  return std::nullopt;
}

}  // namespace lq::usage

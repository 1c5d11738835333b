#include "usage_stats/event_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "usage_stats/switches.h"

namespace lq::usage {
namespace {

constexpr std::uint32_t kLargestCount = 100'000;

nlohmann::json optional_label(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  auto label = usage_stats_label(*text);
  return label ? nlohmann::json(std::move(*label)) : nlohmann::json(nullptr);
}

}  // namespace

std::optional<nlohmann::json> usage_event_record(const Event& event) {
  auto name = usage_stats_label(event.name);
  if (!name) return std::nullopt;
  const std::uint32_t count = std::clamp<std::uint32_t>(event.count.value_or(1), 1, kLargestCount);
  nlohmann::json value = nullptr;
  if (event.value && std::isfinite(*event.value)) value = *event.value;
  return nlohmann::json{{"count", count},
                        {"detail", optional_label(event.detail)},
                        {"item", optional_label(event.item)},
                        {"name", std::move(*name)},
                        {"value", std::move(value)}};
}

std::optional<nlohmann::json> UploadEventWalk::next() {
  while (budget_ > 0 && !rest_.empty()) {
    const Event& event = rest_.front();
    rest_ = rest_.subspan(1);
    --budget_;
    if (auto record = usage_event_record(event)) return record;
  }
  return std::nullopt;
}

}  // namespace lq::usage

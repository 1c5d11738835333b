// The live view beside the footage (".lumenquill/live/live.json" and its pictures), which the
// editor's review panel follows while an assistant pages through a clip's filmstrip: pages of one
// clip version add up under one token, another clip replaces the view and its pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"

namespace lq::agent {

inline constexpr std::string_view kLiveFolder = "live";
inline constexpr std::string_view kLiveFile = "live.json";
// Some 60 bytes a frame: the filmstrip of a whole day of footage.
inline constexpr std::size_t kMaxLiveBytes = 8u << 20;

struct LiveFrame {
  std::uint64_t index = 0;
  double second = 0;
  std::string_view jpeg;  // the frame's picture, as shown on the sheet
};

// Publishes one page of frames; every failure ends it quietly.
void publish_live_view(const std::string& source_path, double duration_sec, double interval_sec,
                       std::uint64_t frame_count, const std::vector<LiveFrame>& frames);

}  // namespace lq::agent

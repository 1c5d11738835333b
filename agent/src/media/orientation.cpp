#include "media/orientation.h"

#include <algorithm>
#include <cmath>

#include "analysis/checkpoint.h"
#include "common/helpers.h"
#include "media/media.h"

namespace lq::agent {

std::string shape_of(std::uint64_t width, std::uint64_t height) {
  if (width < height) return "portrait";
  if (width > height) return "landscape";
  return "square";
}

std::string shape_label(std::string_view shape) {
  if (shape == "portrait") return "Vertical";
  if (shape == "square") return "Square";
  return "Horizontal";
}

CanvasSize orientation_canvas_size(std::string_view shape) {
  if (shape == "square") return {1080, 1080};
  if (shape == "portrait") return {1080, 1920};
  return {1920, 1080};
}

std::optional<OrientationCheck> clip_orientation_check(const Json& entry, std::uint64_t size) {
  if (!entry.is_object()) return std::nullopt;
  const Json& stored = json_member(entry, "sizeBytes");
  if (!is_unsigned_integer(stored) || stored.get<std::uint64_t>() != size) return std::nullopt;
  const Json& check = json_member(entry, "orientationCheck");
  if (!check.is_object() || !json_member(check, "shape").is_string()) return std::nullopt;
  const Json& turn = json_member(check, "turnClockwise");
  std::int64_t turn_clockwise = 0;
  if (turn.is_number_integer() &&
      (!is_unsigned_integer(turn) ||
       turn.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))) {
    turn_clockwise = turn.get<std::int64_t>();
  }
  return OrientationCheck{check["shape"].get<std::string>(), turn_clockwise};
}

Result<std::map<std::string, std::vector<std::string>>> orientation_groups(
    const std::filesystem::path& folder, const Json& analysis,
    const std::vector<FolderVideoFile>& clips) {
  const Json& entries = json_member(analysis, "clips");
  std::map<std::string, std::vector<std::string>> groups;
  std::vector<std::string> unchecked;
  std::vector<Json> unreadable;
  for (const auto& clip : clips) {
    if (const auto check =
            clip_orientation_check(json_member(entries, clip.name), clip.size_bytes)) {
      groups[check->shape].push_back(clip.name);
    } else if (const auto probe = probe_media_cached((folder / clip.name).string()); !probe) {
      // The orientation sheet cannot show a file that cannot be read, and no project takes it,
      // so waiting for its verdict would block the folder for good.
      unreadable.push_back({{"error", probe.error()}, {"file", clip.name}});
    } else {
      unchecked.push_back(clip.name);
    }
  }
  if (!unchecked.empty()) {
    const char* verb = unchecked.size() == 1 ? " has" : " have";
    return Failure{"Check orientation first: " + short_name_list(std::move(unchecked)) + verb +
                   " no orientation check. Page orientation_sheet through the folder, then call "
                   "record_orientation with a turn for every video."};
  }
  if (groups.empty() && !unreadable.empty()) return Failure{none_readable_message(unreadable)};
  if (groups.empty()) return Failure{"The folder has no videos"};
  return groups;
}

std::map<std::string, std::string> orientation_suspects(const std::vector<ClipShapeFacts>& clips) {
  std::map<std::string, std::string> reasons;
  std::map<std::string, std::size_t> counts;
  for (const auto& clip : clips) ++counts[shape_of(clip.width, clip.height)];
  if (counts.size() >= 2) {
    // Ties go to the name that sorts last.
    auto majority = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      if (it->second >= majority->second) majority = it;
    }
    for (const auto& clip : clips) {
      const std::string shape = shape_of(clip.width, clip.height);
      if (counts[shape] < majority->second) {
        reasons[clip.file] = "a " + shape + " file in a folder of mostly " + majority->first +
                             " files (" + std::to_string(counts[shape]) + " of " +
                             std::to_string(clips.size()) + ")";
      }
    }
  }
  std::vector<const ClipShapeFacts*> timed;
  for (const auto& clip : clips) {
    if (clip.capture_seconds) timed.push_back(&clip);
  }
  std::stable_sort(timed.begin(), timed.end(), [](const auto* a, const auto* b) {
    return *a->capture_seconds < *b->capture_seconds;
  });
  for (std::size_t i = 1; i + 1 < timed.size(); ++i) {
    const auto& before = *timed[i - 1];
    const auto& clip = *timed[i];
    const auto& after = *timed[i + 1];
    const std::string shape = shape_of(clip.width, clip.height);
    const std::string around = shape_of(before.width, before.height);
    if (shape == around || around != shape_of(after.width, after.height)) continue;
    const double gap_before = *clip.capture_seconds - *before.capture_seconds;
    const double gap_after = *after.capture_seconds - *clip.capture_seconds;
    if (gap_before > 600 || gap_after > 600) continue;
    const auto minutes = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(std::ceil(std::max(gap_before, gap_after) / 60)));
    const std::string reason = "filmed between " + before.file + " and " + after.file + ", both " +
                               around + " files, within " + std::to_string(minutes) + " min";
    auto& text = reasons[clip.file];
    text = text.empty() ? reason : text + "; " + reason;
  }
  return reasons;
}

}  // namespace lq::agent

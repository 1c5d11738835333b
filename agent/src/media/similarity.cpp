#include "media/similarity.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <tuple>

#include "common/helpers.h"
#include "media/footage_folder.h"
#include "media/media.h"
#include "tools/footage/look_tools.h"

namespace lq::agent {

namespace {

constexpr std::string_view kNote =
    "coverAinB = share of a's sampled frames that also appear in b. near-duplicate: both ways; "
    "contained: one clip lies inside the other. These are candidates only: confirm each group "
    "with compare_clips, then keep the best clip. Empty groups never mean no duplicates: "
    "measurement misses zoom and exposure retakes, so also compare same-subject pairs from scene "
    "notes.";
constexpr std::size_t kMaxReviewPairs = 60;

double cover(const std::vector<FrameFingerprint>& from, const std::vector<FrameFingerprint>& in) {
  std::size_t matched = 0;
  for (const auto& a : from) {
    if (std::any_of(in.begin(), in.end(),
                    [&](const auto& b) { return fingerprints_match(a, b); })) {
      ++matched;
    }
  }
  return static_cast<double>(matched) / static_cast<double>(from.size());
}

double reported(double value) {
  return std::round(value * 100) / 100;
}

struct StrongPair {
  std::size_t a;
  std::size_t b;
  Json object;
};

}  // namespace

bool fingerprints_match(const FrameFingerprint& a, const FrameFingerprint& b) {
  if (std::popcount(a.hash ^ b.hash) > 16) return false;
  double distance = 0;
  for (std::size_t k = 0; k < a.values.size(); ++k) distance += std::abs(a.values[k] - b.values[k]);
  return distance / 48 <= 13.0;
}

Json find_similar_clips_tool(const std::vector<ClipFingerprints>& clips, bool limit_on,
                             double max_seconds_apart) {
  std::vector<StrongPair> strong;
  std::set<std::pair<std::size_t, std::size_t>> strong_set;
  std::vector<std::tuple<double, std::size_t, std::size_t>> candidates;
  std::vector<Json> review;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    for (std::size_t j = i + 1; j < clips.size(); ++j) {
      const auto& a = clips[i];
      const auto& b = clips[j];
      if (limit_on && a.capture_seconds && b.capture_seconds &&
          std::abs(*a.capture_seconds - *b.capture_seconds) > max_seconds_apart) {
        continue;
      }
      const double a_in_b = cover(a.fingerprints, b.fingerprints);
      const double b_in_a = cover(b.fingerprints, a.fingerprints);
      const double low = std::min(a_in_b, b_in_a);
      const double high = std::max(a_in_b, b_in_a);
      Json pair{{"a", a.id},
                {"b", b.id},
                {"coverAinB", reported(a_in_b)},
                {"coverBinA", reported(b_in_a)}};
      if (low >= 0.7 || high >= 0.7) {
        pair["kind"] = low >= 0.7 ? "near-duplicate" : "contained";
        strong.push_back({i, j, std::move(pair)});
        strong_set.insert({i, j});
        candidates.emplace_back(high + low, i, j);
      } else if (high >= 0.4) {
        review.push_back(std::move(pair));
      }
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& x, const auto& y) { return std::get<0>(x) > std::get<0>(y); });
  std::vector<std::optional<std::size_t>> group_of(clips.size());
  std::vector<std::vector<std::size_t>> groups;
  for (const auto& [score, i, j] : candidates) {
    if (!group_of[i] && !group_of[j]) {
      group_of[i] = group_of[j] = groups.size();
      groups.push_back({i, j});
    } else if (group_of[i].has_value() != group_of[j].has_value()) {
      const std::size_t joined = group_of[i] ? *group_of[i] : *group_of[j];
      const std::size_t other = group_of[i] ? j : i;
      const bool with_all = std::all_of(groups[joined].begin(), groups[joined].end(), [&](auto m) {
        return strong_set.contains({std::min(m, other), std::max(m, other)});
      });
      if (with_all) {
        groups[joined].push_back(other);
        group_of[other] = joined;
      }
    }
  }
  for (auto& members : groups) std::sort(members.begin(), members.end());
  std::sort(groups.begin(), groups.end());
  Json group_list = Json::array();
  for (const auto& members : groups) {
    Json sources = Json::array();
    for (const auto m : members) sources.push_back(clips[m].id);
    Json pairs = Json::array();
    for (const auto& pair : strong) {
      const bool inside = std::binary_search(members.begin(), members.end(), pair.a) &&
                          std::binary_search(members.begin(), members.end(), pair.b);
      if (inside) pairs.push_back(pair.object);
    }
    group_list.push_back({{"pairs", std::move(pairs)}, {"sources", std::move(sources)}});
  }
  std::stable_sort(review.begin(), review.end(), [](const Json& x, const Json& y) {
    const auto larger = [](const Json& p) {
      return std::max(p["coverAinB"].get<double>(), p["coverBinA"].get<double>());
    };
    return larger(x) > larger(y);
  });
  if (review.size() > kMaxReviewPairs) review.resize(kMaxReviewPairs);
  return Json{{"groups", std::move(group_list)}, {"reviewPairs", review}};
}

Result<Json> find_similar_clips(const Json& args) {
  const auto resolved = resolve_clips_arg(args, true);
  if (!resolved) return Failure{resolved.error()};
  std::vector<Json> clips;
  for (const Json& clip : resolved.value()) {
    if (is_video_clip(clip)) clips.push_back(clip);
  }
  if (clips.size() < 2) return Failure{"Need at least two video sources to compare"};
  auto workflow = look_workflow(args);
  if (!workflow) return Failure{workflow.error()};
  const Json& interval_value =
      json_member(json_member(workflow.value().workflow, "settings"), "sampleIntervalSec");
  if (!interval_value.is_number()) return Failure{"Workflow has no sample interval"};
  const double interval = interval_value.get<double>();
  if (!(interval > 0) || !std::isfinite(interval)) {
    return Failure{"Workflow sample interval must be a positive number of seconds"};
  }
  const auto outcomes =
      run_worker_pool<std::vector<FrameFingerprint>>(clips, [&](std::size_t, const Json& clip) {
        const Json& path = json_member(clip, "sourcePath");
        return fingerprint_worker(path.is_string() ? path.get<std::string>() : std::string(),
                                  interval, clip_duration(clip));
      });
  Json failed = Json::array();
  Json blank = Json::array();
  std::vector<ClipFingerprints> printed;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Json& id_value = json_member(clips[i], "id");
    const std::string id = id_value.is_string() ? id_value.get<std::string>() : std::string();
    if (!outcomes[i]) {
      failed.push_back({{"error", outcomes[i].error()}, {"sourceId", id}});
    } else if (outcomes[i].value().empty()) {
      blank.push_back(id);
    } else {
      const Json& key = json_member(clips[i], "captureOrderKey");
      printed.push_back(
          {key.is_string() ? capture_key_seconds(key.get<std::string>()) : std::nullopt, id,
           outcomes[i].value()});
    }
  }
  const double minutes = number_arg(args, "maxMinutesApart").value_or(3);
  const bool limit_on = minutes > 0;
  Json result = find_similar_clips_tool(printed, limit_on, minutes * 60);
  result["compared"] = printed.size();
  result["maxMinutesApart"] =
      limit_on ? (std::isfinite(minutes) ? Json(minutes) : Json(nullptr)) : Json("no limit");
  result["intervalSec"] = interval;
  result["onlyBlankFrames"] = std::move(blank);
  result["failed"] = std::move(failed);
  result["note"] = kNote;
  return json_text_result(std::move(result));
}

}  // namespace lq::agent

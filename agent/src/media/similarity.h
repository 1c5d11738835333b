// The similar-clip search: frame fingerprints of each clip's keyframes, scored pair by pair (the
// share of one clip's frames that also appear in the other), strong pairs gathered into groups of
// clips that all match each other, weaker pairs listed for review.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "media/frames.h"
#include "result.h"

namespace lq::agent {

struct ClipFingerprints {
  std::optional<double> capture_seconds;
  std::string id;
  std::vector<FrameFingerprint> fingerprints;
};

bool fingerprints_match(const FrameFingerprint& a, const FrameFingerprint& b);
// {"groups", "reviewPairs"}
Json find_similar_clips_tool(const std::vector<ClipFingerprints>& clips, bool limit_on,
                             double max_seconds_apart);

Result<Json> find_similar_clips(const Json& args);

}  // namespace lq::agent

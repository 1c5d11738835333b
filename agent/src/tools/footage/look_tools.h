// The look tools that show footage as pictures: sample_frame (one exact frame), contact_sheet
// (one thumbnail per clip), clip_filmstrip (one clip page by page, with the live view and the
// viewing record) and compare_clips (2 to 6 clips as rows of the same source seconds), with the
// argument rules the footage tools share. Each call works in its own temporary folder, removed
// before it answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::string_view kDefaultLookWorkflow = "nonverbal-highlights";

// A count or index: a non-negative JSON integer under the key, else none.
std::optional<std::uint64_t> count_arg(const Json& args, std::string_view key);
// Any JSON number under the key, else none.
std::optional<double> number_arg(const Json& args, std::string_view key);
// "info"."hasVideo" true and "info"."isImage" not true.
bool is_video_clip(const Json& clip);
// "info"."duration" when a number, else 0.
double clip_duration(const Json& clip);

struct LookWorkflow {
  std::string id;
  Json workflow;
};
// The saved workflow named by "workflowId" (default "nonverbal-highlights").
Result<LookWorkflow> look_workflow(const Json& args);

Result<Json> sample_frame(const Json& args);
Result<Json> contact_sheet(const Json& args);
Result<Json> clip_filmstrip(const Json& args);
Result<Json> compare_clips(const Json& args);

}  // namespace lq::agent

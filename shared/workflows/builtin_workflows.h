// The two editing methods the tool server carries itself, "nonverbal-highlights" and
// "talking-video", assembled into a workflow document; and the texts earlier releases stored for
// them, which loading replaces with the current ones.
#pragma once

#include <string_view>
#include <vector>

#include "result.h"
#include "workflow_file.h"

namespace lq::workflows {

inline constexpr std::string_view kNonverbalId = "nonverbal-highlights";
inline constexpr std::string_view kTalkingId = "talking-video";

// A new document {"version": 1, "workflows": [nonverbal, talking]}, each record with its trimmed
// instructions and "updatedAt" 0; the caller owns it. "Default workflows are invalid" when a
// record of the built-in document has no instruction text.
Result<Json> builtin_workflows();

// Default texts a built-in held in an earlier release, compared exactly.
struct SupersededTexts {
  std::vector<std::string_view> instructions;
  std::vector<std::string_view> descriptions;
};

// What this release's loader recognises as an earlier release's defaults. This is the first
// release of the store, so no earlier texts exist; a later release adds the texts it replaces.
const SupersededTexts& superseded_nonverbal_texts();
const SupersededTexts& superseded_talking_texts();

}  // namespace lq::workflows

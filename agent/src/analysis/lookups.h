// Read-only lookups over a footage folder's analysis ("analysis.json" in ".lumenquill" beside the
// footage) that the look tools and the analysis report share: the saved turn of a clip, a clip
// note's searchable text, the sequence-order test and the report's clip order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "analysis/store.h"
#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// The clockwise turn that the clip's saved orientation check gives its "sourcePath" file, or 0
// when the file, the analysis or a check made for the file's current size is missing.
std::int64_t saved_orientation_check(const Json& source);

// "scene subject notes shotType cameraMotion" of one clip note (the strings among them), lower-
// cased; empty without a note.
std::string clip_note_keyword_text(const Json& clips, std::string_view file);
// The same over the given members of the note, in the given order.
std::string clip_note_fields_text(const Json& clips, std::string_view file,
                                  std::initializer_list<std::string_view> keys);

// True for every value but the strings "recorded" and "story".
bool is_invalid_sequence_order(const Json& order);

// Report order of two clip names: by their notes' "captureTime" text, then by name (bytes).
bool clip_capture_time_less(const Json& clips, std::string_view a, std::string_view b);

}  // namespace lq::agent

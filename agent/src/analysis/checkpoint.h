// The checkpoint a sequence passes before it may be saved as confirmed: the folder's whole
// preparation (orientation checks, the brief and its transcripts, current notes, clips viewed to
// their end, every kept clip in a scene, recording order) is looked at and everything missing is
// named in one text. Reads only.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"

namespace lq::agent {

// The first eight names joined by ", ", then " and <n> more" for the rest.
std::string short_name_list(std::vector<std::string> names);
std::string short_name_list_from_slice(const std::vector<std::string>& names);

// The first clip, in the given order, placed after a clip filmed later than it, as the refusal
// that says so; nothing when the names keep recording order (names without a position are passed
// over).
std::optional<std::string> order_violation(const std::vector<std::string>& scene_names,
                                           const std::map<std::string, std::size_t>& positions);

// The stores the checkpoint reads besides the analysis.
struct FolderStores {
  const Json& inspection;
  const Json& transcripts;
  const Json& speech;
};

// Nothing when the sequence saved under `shape` may stay confirmed; else "The <shape> sequence
// cannot be confirmed yet.\n" and one line per problem. `entries` are the folder's clip states,
// `capture_positions` each file's place in recording order (empty without recording times).
std::optional<std::string> sequence_confirmation_check(
    const Json& analysis, const std::string& shape, const std::vector<Json>& entries,
    const FolderStores& stores, const std::map<std::string, std::size_t>& capture_positions);

}  // namespace lq::agent

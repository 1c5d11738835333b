// The master sequences of a footage folder: per shape ("landscape", "portrait", "square") the
// folder's videos filed into named scenes, stored under the analysis's "sequences". Checking and
// storing one save's "sequence" argument, the rule that a story order needs the user's own words,
// the walk over a sequence's clip names, the readers of span lists the stores share, and the
// keyword warnings about filings that look wrong. Pure functions of the values passed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "media/footage_folder.h"
#include "media/inspection.h"

namespace lq::agent {

// Every text in the "clips" list of every scene, scene by scene, repeats included; anything that
// is not a list, an object scene or a text clip is passed over.
std::vector<std::string> scene_clip_names(const Json& scenes);
// The text entries of one scene's "clips" value; empty when it is not a list.
std::vector<std::string> scene_clip_files(const Json& clips);

// The story-order refusal when `order` is "story", the folder has recording times and the
// sequence carries no "userRequest" words; none otherwise.
std::optional<std::string> check_story_order(const Json& sequence, bool has_recording_time);

// Checks the sequence against the folder's videos and stores a copy under "sequences"/<shape>
// with "savedAt" = `stamp` and "confirmed" defaulted to false. The first failing check's text,
// with the analysis unchanged, or none on success.
std::optional<std::string> store_sequence(Json& analysis, std::string_view shape,
                                          const Json& sequence,
                                          const std::vector<FolderVideoFile>& videos,
                                          std::uint64_t stamp);

// The sequence stored for the shape, or null.
const Json& saved_sequence(const Json& analysis, std::string_view shape);

// The next element at or after `position` of a span list that is [start, end, ...] with numbers
// start < end; `position` moves past it. None when the list (or any non-list) has no more.
std::optional<Span> next_coverage_span(const Json& spans, std::size_t& position);

// Advice on the story-order sequence of the shape, from the words of its clips' notes: entrances
// outside the opening scene, an empty opener, wide hall pans among close-ups and clips that match
// another scene better. Empty for a talking brief or a sequence in recording order.
std::vector<std::string> check_sequences(const Json& analysis, std::string_view shape);

// The distinct words longer than three bytes of a note's lowercased "subject", stop words left out,
// in order of first appearance.
std::vector<std::string> subject_words(const Json& note);

}  // namespace lq::agent

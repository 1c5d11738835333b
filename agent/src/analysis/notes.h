// What the footage analysis ("analysis.json" in the hidden ".lumenquill" folder beside the footage)
// says about a folder's clips: each video's state against its saved note, the brief that tells what
// the footage is and whether it is to be transcribed, the selections that name the clips blocking a
// sequence confirmation, and the summary of each folder's store that the project view shows. Apart
// from the folder summary, nothing here touches a file: callers read the stores and write them
// back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/json_text.h"
#include "media/footage_folder.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::string_view kFootageStoreFolder = ".lumenquill";
inline constexpr std::string_view kAnalysisFile = "analysis.json";

// --- the brief ------------------------------------------------------------------------------

// Builds the brief {"contentType", "transcribe", "savedAt", "transcribeClips"?, "note"?} from
// record_brief's (or scan_folder's) answers, stores a copy as the analysis's "brief" and sets its
// "updatedAt" to `stamp`. `talking` is the speech check's finding over the folder: none while some
// video has no speech label. On an error the analysis is left as it was.
Result<Json> parse_brief(Json& analysis, std::string_view content_type,
                         std::optional<bool> transcribe, std::optional<bool> talking,
                         bool transcribe_all, const Json& note, std::uint64_t stamp);

// Whether a clip (plain name, current size) is transcribed or needs no transcript.
using ClipTest = std::function<bool(const std::string& file, std::uint64_t size_bytes)>;
// A list of clip names as it reads in a refusal.
using NameFormatter = std::function<std::string(const std::vector<std::string>& names)>;

// Empty, or the one text that says the brief is missing or which clips the brief wants transcribed
// are not.
std::vector<std::string> require_brief(const Json& analysis,
                                       const std::vector<FolderVideoFile>& clips,
                                       const ClipTest& settled, const NameFormatter& format_names);

// --- clip states ----------------------------------------------------------------------------

struct ClipStates {
  // One ClipStateEntry {"file", "note"?, "sizeBytes", "state"} per video, in the videos' order.
  std::vector<Json> entries;
  // The noted names that are none of the videos, in name order.
  std::vector<std::string> notes_for_missing_files;
};

// "new" without a note (or with one holding only bookkeeping), "changed" when the note was made
// for another size, else "current". Reads only.
ClipStates refresh_clip_states(const Json& analysis, const std::vector<FolderVideoFile>& videos);

// True when the entry's note holds an orientation check made for the file's current size.
bool clip_has_current_orientation_check(const Json& entry);

// The selections over ClipStateEntry lists; a name is the entry's "file" text, else "".
// (file, sizeBytes) of each entry with a text file and a non-negative integer size.
std::vector<FolderVideoFile> clip_sizes(const std::vector<Json>& entries);
// The entries whose state is not "current".
std::vector<std::string> clips_without_current_note(const std::vector<Json>& entries);
// The entries without a size, or whose (file, size) fails the test.
std::vector<std::string> clips_failing_check(const std::vector<Json>& entries,
                                             const ClipTest& test);
// The current, usable, non-duplicate clips that no scene holds.
std::vector<std::string> retained_clips_outside_scenes(
    const std::vector<Json>& entries, const std::unordered_set<std::string>& in_scenes);

// The plan's clips, in the plan's order, whose current note marks them unusable or a duplicate.
std::vector<std::string_view> excluded_plan_clips(const std::vector<std::string>& plan_files,
                                                  const std::vector<Json>& records);

// --- what earlier sessions noted --------------------------------------------------------------

// In folder order, at most `limit` FootageNote objects {"folder", "hasPlan", "notedClips"} for the
// folders whose analysis store is a readable version 1 file with at least one clip note or a
// non-empty "sequences" object. Other folders are skipped silently.
std::vector<Json> folder_analysis_summary(const std::vector<std::filesystem::path>& folders,
                                          std::size_t limit);

}  // namespace lq::agent

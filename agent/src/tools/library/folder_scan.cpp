#include "tools/library/folder_scan.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/notes.h"
#include "analysis/store.h"
#include "common/helpers.h"
#include "media/footage_folder.h"
#include "media/media.h"
#include "media/speech.h"
#include "media/speech_check.h"
#include "tools/library/editing_guides.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMixedShapes =
    "These files have more than one shape; each shape becomes its own project. Check each clip on "
    "orientation_sheet and record_orientation first, for talking footage too, since a sideways "
    "phone can record a landscape scene as a portrait file; create_talking_project and "
    "create_edit_project then take orientation. The footage is never moved.";

constexpr std::string_view kNextOpening =
    "First call start_folder_project {folder}: it opens the project this video is made in, with "
    "the folder's videos in its media pool, so the user sees the footage while you work. Then: ";

// A side counts only as a whole number; a missing or odd one makes the shape unknown.
std::string listed_shape(const Json& source) {
  const Json& info = json_member(source, "info");
  const Json& width = json_member(info, "width");
  const Json& height = json_member(info, "height");
  if (!is_unsigned_integer(width) || !is_unsigned_integer(height)) return "unknown";
  const auto w = width.get<std::uint64_t>();
  const auto h = height.get<std::uint64_t>();
  if (w == 0 || h == 0) return "unknown";
  if (w < h) return "portrait";
  return w == h ? "square" : "landscape";
}

Json listing_result(const FolderListing& listing) {
  std::map<std::string, std::uint64_t> counts;
  for (const Json& source : listing.sources) ++counts[listed_shape(source)];
  Json result{{"orientations", Json::object()}, {"sources", Json(listing.sources)}};
  for (const auto& [shape, count] : counts) result["orientations"][shape] = count;
  if (!listing.skipped.empty()) result["skippedFiles"] = Json(listing.skipped);
  if (counts.size() >= 2) result["warning"] = kMixedShapes;
  return result;
}

// A brief the scan recorded, or none at all, is the scan's to replace; any other is the user's.
bool is_user_brief(const Json& brief) {
  return brief.is_object() && json_member(brief, "source") != "scan";
}

bool same_brief(const Json& stored, const Json& fresh) {
  for (const char* key : {"contentType", "transcribe", "transcribeClips", "source"}) {
    if (json_member(stored, key) != json_member(fresh, key)) return false;
  }
  return true;
}

std::string scan_next_step(const Json& brief, bool user_brief, bool check_failed,
                           const std::string& content_type, std::size_t talking,
                           std::size_t videos) {
  if (user_brief) {
    const Json& type = json_member(brief, "contentType");
    return "The user already said what this footage is (record_brief: " +
           (type.is_string() ? type.get<std::string>() : std::string()) +
           "); keep it. Go on from step 3 of the editing guide.";
  }
  if (check_failed) {
    return "The speech check could not run, so this is treated as a mix: start transcribe_footage "
           "for the folder now, then do the orientation check and the analysis while it runs. Tell "
           "the user in one line that you will look at and transcribe every clip.";
  }
  if (content_type == "talking") {
    return "Talking footage: someone talks to the camera in nearly every clip. Tell the user in "
           "one line (\"You talk to the camera in every clip, so I'll edit it from what you "
           "say.\"), then do the orientation check (orientation_sheet, record_orientation), "
           "create_talking_project, transcribe_project and the Talking video method. Do not ask "
           "what the footage is.";
  }
  if (talking > 0) {
    const std::string counts = std::to_string(talking) + " of the " + std::to_string(videos);
    return "Someone talks to the camera in " + counts +
           " clips. Start transcribe_footage for the folder now (it transcribes only those "
           "clips), then do the orientation check and the analysis while it runs, and follow "
           "transcription_status before reading their transcripts. Tell the user in one line "
           "(\"You talk to the camera in " +
           counts + " clips, so I'll transcribe just those.\"). Do not ask what the footage is.";
  }
  return "No one talks to the camera in these clips, so nothing is transcribed. Tell the user in "
         "one line (\"No talking in these clips, so I'll edit them by what they show.\"), record "
         "speech coverage as checked with no talking in the notes, and go on with the orientation "
         "check and the analysis. Do not ask what the footage is.";
}

// The brief this scan stands by: the stored one when it says the same, else the new one, written.
Result<Json> settle_brief(const fs::path& folder, Json analysis, const Json& stored,
                          const std::string& content_type, std::optional<bool> talking) {
  const std::uint64_t stamp = analysis_stamp(analysis);
  auto built = parse_brief(analysis, content_type, std::nullopt, talking, false, nullptr, stamp);
  if (!built) return Failure{built.error()};
  Json brief = std::move(built).value();
  brief["source"] = "scan";
  if (same_brief(stored, brief)) return stored;
  analysis["brief"] = brief;
  const auto written = write_analysis_store(folder, analysis);
  if (!written) return Failure{written.error()};
  return brief;
}

}  // namespace

Result<Json> scan_folder(const Json& arguments) {
  const auto folder_arg = required_string_arg(arguments, "folder");
  if (!folder_arg) return Failure{folder_arg.error()};
  const fs::path folder(folder_arg.value());
  const auto listing = list_footage_folder(folder);
  if (!listing) return Failure{listing.error()};
  Json result = listing_result(listing.value());
  const auto files = folder_video_files(folder);
  if (!files) return Failure{files.error()};
  if (files.value().empty()) return json_text_result(std::move(result));

  const auto speech = check_speech(folder, files.value(), sidecar_dir);
  auto locked = read_analysis_for_update(folder);
  if (!locked) return Failure{locked.error()};
  auto [lock, analysis] = std::move(locked).value();
  const Json stored = json_member(analysis, "brief");
  const bool user_brief = is_user_brief(stored);

  std::string content_type = "hybrid";
  std::optional<bool> talking;
  std::size_t talking_count = 0;
  if (!speech) {
    result["speechCheckError"] = speech.error();
  } else {
    result["speech"] = speech.value();
    const Json& suggested = json_member(speech.value(), "contentType");
    if (suggested.is_string()) content_type = suggested.get<std::string>();
    const Json& heard = json_member(json_member(speech.value(), "clips"), "talking");
    if (heard.is_array()) talking_count = heard.size();
    if (!user_brief) {
      if (const auto names = talking_clips(read_speech_store(folder), files.value())) {
        talking = !names->empty();
      }
    }
  }

  Json brief = stored;
  if (!user_brief) {
    auto settled = settle_brief(folder, std::move(analysis), stored, content_type, talking);
    if (!settled) return Failure{settled.error()};
    brief = std::move(settled).value();
  }
  result["brief"] = brief;
  result["next"] =
      std::string(kNextOpening) +
      scan_next_step(brief, user_brief, !speech, content_type, talking_count, files.value().size());
  if (json_member(brief, "contentType") == "talking") return json_text_result(std::move(result));
  return Json{
      {"content", Json::array({text_part(write_json(result)),
                               text_part(std::string(editing_guide_for_part("analysis")))})}};
}

}  // namespace lq::agent

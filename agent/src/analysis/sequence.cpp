#include "analysis/sequence.h"

#include <unordered_set>

#include "analysis/lookups.h"
#include "helpers.h"
#include "unicode_text.h"

namespace lq::agent {

namespace {

constexpr std::size_t kMaxUserRequestChars = 1000;

bool is_blank_or_not_text(const Json& value) {
  return !value.is_string() || is_blank(value.get<std::string>());
}

}  // namespace

std::vector<std::string> scene_clip_files(const Json& clips) {
  std::vector<std::string> files;
  if (!clips.is_array()) return files;
  for (const Json& clip : clips) {
    if (clip.is_string()) files.push_back(clip.get<std::string>());
  }
  return files;
}

std::vector<std::string> scene_clip_names(const Json& scenes) {
  std::vector<std::string> names;
  if (!scenes.is_array()) return names;
  for (const Json& scene : scenes) {
    for (auto& name : scene_clip_files(json_member(scene, "clips")))
      names.push_back(std::move(name));
  }
  return names;
}

std::optional<std::string> check_story_order(const Json& sequence, bool has_recording_time) {
  if (!has_recording_time || json_member(sequence, "order") != "story") return std::nullopt;
  if (!is_blank_or_not_text(json_member(sequence, "userRequest"))) return std::nullopt;
  return "Story order is only for an order the user asked for. Pass their words asking for it as "
         "sequence.userRequest, or save the sequence in recording order (leave order out): clips "
         "stay oldest to newest and the user moves any reshoot or return visit themselves.";
}

std::optional<std::string> store_sequence(Json& analysis, std::string_view shape,
                                          const Json& sequence,
                                          const std::vector<FolderVideoFile>& videos,
                                          std::uint64_t stamp) {
  const Json& scenes = json_member(sequence, "scenes");
  if (!scenes.is_array()) return "sequence.scenes must be a list";
  if (scenes.empty()) return "sequence.scenes is empty";
  std::unordered_set<std::string> folder;
  for (const auto& video : videos) folder.insert(video.name);
  std::unordered_set<std::string> seen;
  for (const Json& scene : scenes) {
    if (is_blank_or_not_text(json_member(scene, "name"))) return "Every scene needs a name";
    const Json& clips = json_member(scene, "clips");
    if (!clips.is_array()) return "Every scene needs a clips list";
    for (const Json& clip : clips) {
      if (!clip.is_string()) return "Scene clips are file names";
      const std::string& name = clip.get_ref<const std::string&>();
      if (!is_plain_file_name(name) || !folder.contains(name)) {
        return name + " is not in the footage folder";
      }
      if (!seen.insert(name).second) return name + " appears in the sequence twice";
    }
  }
  if (sequence.contains("confirmed") && !sequence["confirmed"].is_boolean()) {
    return "sequence.confirmed must be true or false";
  }
  if (sequence.contains("order") && is_invalid_sequence_order(sequence["order"])) {
    return "sequence.order must be recorded or story";
  }
  if (sequence.contains("userRequest")) {
    const Json& request = sequence["userRequest"];
    if (!request.is_string() || char_count(request.get<std::string>()) > kMaxUserRequestChars) {
      return "sequence.userRequest must be the user's words, up to 1,000 characters";
    }
  }
  Json stored = sequence;
  stored["savedAt"] = stamp;
  if (!stored.contains("confirmed")) stored["confirmed"] = false;
  if (!analysis.is_object()) analysis = Json::object();
  Json& sequences = analysis["sequences"];
  if (!sequences.is_object()) sequences = Json::object();
  sequences[std::string(shape)] = std::move(stored);
  return std::nullopt;
}

const Json& saved_sequence(const Json& analysis, std::string_view shape) {
  return json_member(json_member(analysis, "sequences"), shape);
}

std::optional<Span> next_coverage_span(const Json& spans, std::size_t& position) {
  if (!spans.is_array()) return std::nullopt;
  while (position < spans.size()) {
    const Json& element = spans[position++];
    if (!element.is_array() || element.size() < 2 || !element[0].is_number() ||
        !element[1].is_number()) {
      continue;
    }
    const double start = element[0].get<double>();
    const double end = element[1].get<double>();
    // A NaN fails the comparison and is skipped with every other empty span.
    if (start < end) return Span{start, end};
  }
  return std::nullopt;
}

}  // namespace lq::agent

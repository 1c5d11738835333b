#include "analysis/sequence.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

#include "analysis/lookups.h"
#include "common/helpers.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace {

constexpr std::size_t kMaxUserRequestChars = 1000;

bool is_blank_or_not_text(const Json& value) {
  return !value.is_string() || is_blank(value.get<std::string>());
}

constexpr std::array<std::string_view, 24> kSubjectStopWords = {
    "with",   "from",    "tray",    "bowl",    "wide",    "shot",    "trays",   "bowls",
    "plate",  "table",   "close",   "fresh",   "small",   "large",   "round",   "plates",
    "medium", "station", "counter", "display", "evening", "morning", "various", "assorted"};

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
    return text.find(word) != std::string_view::npos;
  });
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Either word found inside the other.
bool words_overlap(std::string_view a, std::string_view b) {
  return contains(a, b) || contains(b, a);
}

std::string string_member(const Json& object, std::string_view key) {
  const Json& value = json_member(object, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::string shown_scene_name(const Json& scene) {
  const Json& name = json_member(scene, "name");
  return name.is_string() ? name.get<std::string>() : std::string("?");
}

std::string compared_scene_name(const Json& scene) {
  return to_lower(string_member(scene, "name"));
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

// The entrance-like clips filed outside the opening scene, in sequence order. The scene holding a
// clip is the first that lists it.
std::vector<std::string> entrance_clips_outside_opening(const std::vector<std::string>& names,
                                                        const Json& clips, const Json& scenes,
                                                        const std::string& first) {
  std::vector<std::string> found;
  for (const auto& name : names) {
    if (!contains_any(clip_note_keyword_text(clips, name), {"entrance", "reception", "lobby"})) {
      continue;
    }
    for (const Json& scene : scenes) {
      const auto files = scene_clip_files(json_member(scene, "clips"));
      if (std::find(files.begin(), files.end(), name) == files.end()) continue;
      if (compared_scene_name(scene) != first) found.push_back(name);
      break;
    }
  }
  return found;
}

std::optional<std::string> entrance_warning(const std::vector<std::string>& names,
                                            const Json& clips, const Json& scenes) {
  const auto found =
      entrance_clips_outside_opening(names, clips, scenes, compared_scene_name(scenes.front()));
  if (found.empty()) return std::nullopt;
  return "Entrance-like clip(s) outside the opening scene (" + shown_scene_name(scenes.front()) +
         " is first): " + join(found, ", ") +
         ". An entrance/reception/lobby usually opens the story; move them first or explain why "
         "not.";
}

std::optional<std::string> empty_opener_warning(const std::vector<std::string>& names,
                                                const Json& clips) {
  if (names.empty()) return std::nullopt;
  const std::string text = clip_note_keyword_text(clips, names.front());
  const bool empty = contains(text, "empty") ||
                     (contains(text, "table") && !contains_any(text, {"people", "crowd"}));
  if (!empty) return std::nullopt;
  return names.front() +
         " opens the sequence but its note reads empty/static (no people). Re-check its "
         "filmstrip: a static empty table is a weak opener; prefer an entrance or wide "
         "establisher first.";
}

std::optional<std::string> hall_pan_warning(const Json& clips, const Json& scenes) {
  std::vector<std::string> items;
  for (const Json& scene : scenes) {
    if (contains_any(compared_scene_name(scene), {"hall", "ambience", "arrival", "entrance"})) {
      continue;
    }
    for (const auto& file : scene_clip_files(json_member(scene, "clips"))) {
      const Json& note = json_member(clips, file);
      if (!note.is_object()) continue;
      const bool hall_like =
          contains_any(clip_note_fields_text(clips, file, {"scene", "subject", "notes"}),
                       {"hall", "guest", "crowd", "dining", "buffet line", "reception", "lobby"});
      const bool sweeping = json_member(note, "shotType") == "wide" ||
                            json_member(note, "cameraMotion") == "walk" ||
                            json_member(note, "people") == true;
      if (hall_like && sweeping) items.push_back(file + " (in '" + shown_scene_name(scene) + "')");
    }
  }
  if (items.empty()) return std::nullopt;
  return "Possible wide hall pan(s) filed as food close-ups: " + join(items, ", ") +
         ". Re-check with clip_filmstrip/sample_frame: walking pans across lines belong in a "
         "Hall/transition scene, not between close-ups.";
}

std::optional<std::string> wrong_station_warning(const Json& clips, const Json& scenes) {
  struct Scene {
    std::string shown;
    std::vector<std::string> files;
    std::vector<std::vector<std::string>> words;  // per file; empty without a note
    std::unordered_set<std::string> theme;
  };
  std::vector<Scene> read;
  for (const Json& scene : scenes) {
    Scene entry{shown_scene_name(scene), scene_clip_files(json_member(scene, "clips")), {}, {}};
    std::unordered_map<std::string, std::size_t> counts;
    for (const auto& file : entry.files) {
      entry.words.push_back(subject_words(json_member(clips, file)));
      for (const auto& word : entry.words.back()) ++counts[word];
    }
    for (const auto& [word, count] : counts) {
      if (count >= 2) entry.theme.insert(word);
    }
    read.push_back(std::move(entry));
  }
  const auto overlaps_any = [](const std::vector<std::string>& words, const auto& others) {
    for (const auto& c : words) {
      for (const auto& m : others) {
        if (words_overlap(c, m)) return true;
      }
    }
    return false;
  };
  std::vector<std::string> items;
  for (std::size_t s = 0; s < read.size(); ++s) {
    const Scene& scene = read[s];
    if (scene.files.size() < 2) continue;
    for (std::size_t c = 0; c < scene.files.size(); ++c) {
      const auto& words = scene.words[c];
      if (words.empty()) continue;
      bool shares = false;
      for (std::size_t m = 0; m < scene.files.size() && !shares; ++m) {
        if (scene.files[m] != scene.files[c]) shares = overlaps_any(words, scene.words[m]);
      }
      if (shares) continue;
      std::vector<std::string> matches;
      for (std::size_t o = 0; o < read.size(); ++o) {
        if (o != s && overlaps_any(words, read[o].theme)) matches.push_back(read[o].shown);
      }
      if (!matches.empty()) {
        items.push_back(scene.files[c] + " (in '" + scene.shown + "', looks like " +
                        join(matches, "/") + ")");
      }
    }
  }
  if (items.empty()) return std::nullopt;
  return "Possible wrong-station clip(s): " + join(items, ", ") +
         ". Each shares no subject words with its scene-mates but matches another scene's theme. "
         "Re-check with clip_filmstrip at full size (fruit/salad and bread/seafood confuse at "
         "thumbnail size) and move or explain.";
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

std::vector<std::string> subject_words(const Json& note) {
  std::vector<std::string> words;
  for (auto& word : alphanumeric_words(to_lower(string_member(note, "subject")))) {
    const bool stop = std::find(kSubjectStopWords.begin(), kSubjectStopWords.end(), word) !=
                      kSubjectStopWords.end();
    if (word.size() > 3 && !stop && std::find(words.begin(), words.end(), word) == words.end()) {
      words.push_back(std::move(word));
    }
  }
  return words;
}

std::vector<std::string> check_sequences(const Json& analysis, std::string_view shape) {
  const Json& sequence = saved_sequence(analysis, shape);
  if (json_member(json_member(analysis, "brief"), "contentType") == "talking" ||
      json_member(sequence, "order") != "story") {
    return {};
  }
  const Json& scenes = json_member(sequence, "scenes");
  if (!scenes.is_array() || scenes.empty()) return {};
  const Json& clips = json_member(analysis, "clips");
  const std::vector<std::string> names = scene_clip_names(scenes);
  std::vector<std::string> warnings;
  for (auto warning : {entrance_warning(names, clips, scenes), empty_opener_warning(names, clips),
                       hall_pan_warning(clips, scenes), wrong_station_warning(clips, scenes)}) {
    if (warning) warnings.push_back(std::move(*warning));
  }
  return warnings;
}

}  // namespace lq::agent

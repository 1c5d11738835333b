#include "tools/footage/orientation_tools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <system_error>

#include "analysis/store.h"
#include "common/helpers.h"
#include "media/footage_folder.h"
#include "media/frames.h"
#include "media/inspection.h"
#include "media/media.h"
#include "media/orientation.h"
#include "media/tiling.h"
#include "media/work_folder.h"
#include "os_error.h"
#include "text/unicode_text.h"
#include "tools/footage/look_tools.h"
#include "wall_clock.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPageSize = 5;
constexpr unsigned kFrameSize = 240;
constexpr std::size_t kColumns = 8;
constexpr std::array<double, 8> kFractions = {0.06, 0.19, 0.31, 0.44, 0.56, 0.69, 0.81, 0.94};
constexpr std::size_t kMaxKeyframesBetweenPicks = 48;

struct Turn {
  const char* columns;
  std::int64_t turn;
  const char* shows;
  const char* filter;
};
constexpr std::array<Turn, 4> kTurns = {{{"1-2", 0, "as filmed", ""},
                                         {"3-4", 90, "turned clockwise", "transpose=1,"},
                                         {"5-6", -90, "turned counterclockwise", "transpose=2,"},
                                         {"7-8", 180, "turned upside down", "hflip,vflip,"}}};

constexpr std::string_view kQuestion =
    "For each row, pick the pair of columns where the picture looks natural, and pass its turn. "
    "Do not default to turn 0: choose it only when the as-filmed pair is clearly more natural "
    "than all three turned pairs, including the upside-down pair (turn 180). Cues, strongest "
    "first: (1) text on signs, menus, packs, boxes and screens reads level, left to right, and "
    "not upside down; (2) gravity: cups, bottles and people stand upright, liquids sit level, "
    "food rests on its plate, hanging things hang down; (3) the scene: ceiling and lights or sky "
    "at the top, floor or table at the bottom, walls and door frames upright; (4) the filmer: "
    "their hands and arms reach in from the bottom or the sides, rarely from the top. An overhead "
    "shot of a table or food has no horizon, so it looks plausible upside down: decide it by text "
    "(any printing on a box, pack, leaflet or plate edge) and by which edge the filmer's hands "
    "come from, not by where the table edge falls, and compare the as-filmed and upside-down "
    "pairs hardest. If no cue in the row decides it, look at more moments with sample_frame until "
    "one does; never pass turn 0 because nothing looked wrong.\n\n"
    "A row marked suspect has a file shape that often means a phone held sideways (a shape in the "
    "minority of the folder, or filmed between two clips of the other shape minutes apart). Look "
    "at it hardest. record_orientation needs a visible cue for **every** turn, including 0: for "
    "an as-filmed verdict, explain why the 180-degree pair is wrong. An upside-down clip keeps its "
    "file shape, so it is never marked suspect. If no cue decides after looking at more moments, "
    "pass turn \"uncertain\" and ask the user; never turn uncertainty into 0.\n\n"
    "Judge orientation only here; write scene, subject and shot type from clip_filmstrip at full "
    "size.";

std::string tile_name(std::size_t number) {
  return "t-" + three_digits(number) + ".jpg";
}

// The eight candidate files of one video: keyframe picks in one run when few keyframes lie between
// them, else one keyframe seek each.
std::vector<fs::path> candidate_frames(const std::string& path, double duration,
                                       const fs::path& folder, const std::string& scale) {
  std::vector<double> targets;
  for (const double f : kFractions) targets.push_back(duration * f);
  const auto times = keyframe_times_cached(path);
  if (times && !times.value()->empty()) {
    const std::vector<double>& keyframes = *times.value();
    std::vector<double> picks;
    for (const double t : targets) {
      const auto after = std::upper_bound(keyframes.begin(), keyframes.end(), t);
      picks.push_back(after == keyframes.begin() ? keyframes.front() : *(after - 1));
    }
    const auto [lo, hi] = std::minmax_element(picks.begin(), picks.end());
    const auto between = std::upper_bound(keyframes.begin(), keyframes.end(), *hi) -
                         std::lower_bound(keyframes.begin(), keyframes.end(), *lo);
    if (static_cast<std::size_t>(between) <= kMaxKeyframesBetweenPicks) {
      if (auto files = extract_keyframe_picks(path, picks, scale, folder)) {
        return std::move(files).value();
      }
    }
  }
  std::vector<fs::path> files;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const fs::path file = folder / ("p-" + std::to_string(k) + ".jpg");
    (void)extract_frame_nearest_keyframe(path, targets[k], scale, 5, file);
    files.push_back(file);
  }
  return files;
}

// The two candidates with the most detail (largest JPEG), at least two apart when possible.
std::pair<std::size_t, std::size_t> choose_moments(const std::vector<std::uint64_t>& sizes) {
  const std::size_t n = sizes.size();
  if (n == 1) return {0, 0};
  if (std::all_of(sizes.begin(), sizes.end(), [](auto s) { return s == 0; })) {
    return {n / 2 - 1, n / 2};
  }
  const auto largest = [&](auto allowed) {
    std::optional<std::size_t> best;
    for (std::size_t k = 0; k < n; ++k) {
      if (allowed(k) && (!best || sizes[k] > sizes[*best])) best = k;
    }
    return best;
  };
  const std::size_t v = *largest([](std::size_t) { return true; });
  auto w = largest([&](std::size_t k) { return (k > v ? k - v : v - k) >= 2; });
  if (!w) w = largest([&](std::size_t k) { return k != v; });
  const std::size_t second = w.value_or(v);
  return {std::min(v, second), std::max(v, second)};
}

struct VideoMoments {
  double earlier = 0;
  double later = 0;
};

Result<VideoMoments> orientation_worker(std::size_t i, const FootageFileFacts& video,
                                        const fs::path& folder, const fs::path& scratch) {
  const std::string path = (folder / video.file).string();
  if (!is_valid_utf8(path)) return Failure{"Media path is not Unicode"};
  const fs::path candidates = scratch / ("c" + std::to_string(i));
  std::error_code ec;
  if (!fs::create_directory(candidates, ec)) {
    return Failure{os_error_text(ec ? ec.value() : EEXIST)};
  }
  const std::string size = std::to_string(kFrameSize);
  const std::string scale = "scale=" + size + ":" + size + ":force_original_aspect_ratio=decrease";
  const std::vector<fs::path> files = candidate_frames(path, video.duration_sec, candidates, scale);
  std::vector<std::uint64_t> sizes;
  for (const auto& file : files) sizes.push_back(file_size_or_zero(file));
  const auto [first, second] = choose_moments(sizes);
  fs::path earlier_file = files[first];
  fs::path later_file = files[second];
  const bool earlier_ok = is_regular(earlier_file);
  const bool later_ok = is_regular(later_file);
  if (!earlier_ok && !later_ok) return Failure{"Could not extract frames from this video"};
  if (!earlier_ok) earlier_file = later_file;
  if (!later_ok) later_file = earlier_file;

  const std::string pad = "pad=" + size + ":" + size + ":(ow-iw)/2:(oh-ih)/2:color=0x505050";
  std::string graph = "[0:v]split=4[c0][c1][c2][c3]";
  for (std::size_t j = 0; j < kTurns.size(); ++j) {
    graph +=
        ";[c" + std::to_string(j) + "]" + kTurns[j].filter + pad + "[o" + std::to_string(j) + "]";
  }
  const std::array<fs::path, 2> picks{earlier_file, later_file};
  for (std::size_t m = 1; m <= 2; ++m) {
    std::vector<std::string> args{"-hide_banner",        "-loglevel",       "error", "-i",
                                  picks[m - 1].string(), "-filter_complex", graph};
    for (std::size_t j = 0; j < kTurns.size(); ++j) {
      for (std::string arg :
           {std::string("-map"), "[o" + std::to_string(j) + "]", std::string("-frames:v"),
            std::string("1"), std::string("-q:v"), std::string("4"), std::string("-y"),
            (scratch / tile_name(i * kColumns + m + 2 * j)).string()}) {
        args.push_back(std::move(arg));
      }
    }
    if (const auto run = sidecar_tool("ffmpeg", args); !run) return Failure{run.error()};
  }
  return VideoMoments{video.duration_sec * kFractions[first],
                      video.duration_sec * kFractions[second]};
}

std::vector<ClipShapeFacts> shape_facts(const std::vector<FootageFileFacts>& files) {
  std::vector<ClipShapeFacts> shapes;
  for (const auto& f : files) {
    shapes.push_back({f.capture_seconds, f.file, f.size_bytes, f.width, f.height});
  }
  return shapes;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

struct Verdict {
  std::optional<std::int64_t> turn;  // none: uncertain
  std::optional<std::string> evidence;
};

// The verdicts by file name, or the first refusal of the checks list.
Result<std::map<std::string, Verdict>> read_verdicts(const Json& checks,
                                                     const std::vector<FootageFileFacts>& videos) {
  if (!checks.is_array()) {
    return Failure{"checks must be a list of {file, turn}, one for every video in the folder"};
  }
  std::map<std::string, Verdict> verdicts;
  for (const Json& check : checks) {
    const Json& file_arg = json_member(check, "file");
    if (!file_arg.is_string()) return Failure{"Each check needs a file name"};
    const std::string file = file_arg.get<std::string>();
    if (std::none_of(videos.begin(), videos.end(), [&](const auto& v) { return v.file == file; })) {
      return Failure{echoed(file) + " is not a video in this folder"};
    }
    const Json& turn = json_member(check, "turn");
    Verdict verdict;
    if (turn != "uncertain") {
      if (!turn.is_number_integer()) {
        return Failure{file + ": turn must be 0, 90, -90, 180 or \"uncertain\""};
      }
      // 270, -180 and -270 name the same turns as -90, 180 and 90.
      static const std::map<std::int64_t, std::int64_t> kTurnsByDegrees = {
          {0, 0}, {90, 90}, {-90, -90}, {180, 180}, {270, -90}, {-180, 180}, {-270, 90}};
      const auto known = is_unsigned_integer(turn) && turn.get<std::uint64_t>() > INT64_MAX
                             ? kTurnsByDegrees.end()
                             : kTurnsByDegrees.find(turn.get<std::int64_t>());
      if (known == kTurnsByDegrees.end()) return Failure{file + ": turn must be 0, 90, -90 or 180"};
      verdict.turn = known->second;
      const Json& evidence = json_member(check, "evidence");
      if (evidence.is_string()) {
        const std::string_view trimmed = trim_white_space(evidence.get_ref<const std::string&>());
        if (!trimmed.empty()) verdict.evidence = std::string(trimmed);
      }
    }
    if (!verdicts.emplace(file, std::move(verdict)).second)
      return Failure{file + " is checked twice"};
  }
  return verdicts;
}

// The refusals that need the whole set: a verdict for every video, every video shown on the
// sheet at its current size, none uncertain, evidence for each.
std::optional<std::string> verdict_set_refusal(const std::map<std::string, Verdict>& verdicts,
                                               const std::vector<FootageFileFacts>& videos,
                                               const Json& inspection,
                                               const std::map<std::string, std::string>& suspects) {
  std::vector<std::string> missing;
  std::vector<std::string> unseen;
  std::vector<std::string> uncertain;
  std::vector<std::string> without_evidence;
  const Json& viewed = json_member(inspection, "files");
  for (const auto& video : videos) {
    const auto verdict = verdicts.find(video.file);
    if (verdict == verdicts.end()) {
      missing.push_back(video.file);
      continue;
    }
    const Json& record = json_member(viewed, video.file);
    const Json& size = json_member(record, "sizeBytes");
    if (!is_unsigned_integer(size) || size.get<std::uint64_t>() != video.size_bytes ||
        json_member(record, "orientationSheet") != true) {
      unseen.push_back(video.file);
    }
    if (!verdict->second.turn) {
      uncertain.push_back(video.file);
    } else if (!verdict->second.evidence) {
      const auto suspect = suspects.find(video.file);
      without_evidence.push_back(video.file + " (" +
                                 (suspect != suspects.end()
                                      ? suspect->second
                                      : "turn " + std::to_string(*verdict->second.turn)) +
                                 ")");
    }
  }
  if (!missing.empty()) {
    return "Every video needs a verdict; missing " + joined(missing) +
           ". Look at each on orientation_sheet and pass turn 0 when it is already upright.";
  }
  if (!unseen.empty()) {
    return "Look before judging: " + joined(unseen) + (unseen.size() == 1 ? " has" : " have") +
           " not been shown on orientation_sheet (or changed since). Page orientation_sheet "
           "through the whole folder first.";
  }
  if (!uncertain.empty()) {
    return "Orientation is uncertain for " + joined(uncertain) +
           ". No verdicts were saved. Compare the as-filmed and 180-degree views at more moments "
           "with sample_frame; if no visible cue decides, ask the user which way is upright, then "
           "record_orientation again.";
  }
  if (!without_evidence.empty()) {
    return "Every orientation verdict needs evidence of a visible cue (for turn 0, say why 180 is "
           "wrong; for example \"menu text reads level as filmed\" or \"the diner's hand reaches "
           "from the bottom at 180\"): " +
           joined(without_evidence) +
           ". Compare the four turn columns, and use \"uncertain\" if none decides it.";
  }
  return std::nullopt;
}

constexpr std::string_view kTurnedPlanNote =
    "A turned clip is turned inside the project when it is created from the plan; its file is not "
    "changed. From now on clip_filmstrip, sample_frame, compare_clips and contact_sheet show each "
    "clip turned by its verdict, as the project will: if a picture there still looks sideways or "
    "upside down, the verdict is wrong, so record_orientation again for the whole folder before "
    "going on.";

std::string orientation_next_step(const Json& groups) {
  if (groups.size() == 1) {
    return "One orientation. Analyze the clips in the folder directly (clip_filmstrip with folder "
           "and file, transcribe_footage); the project start_folder_project opened keeps an empty "
           "timeline until create_edit_project makes the edit from the finished plan.";
  }
  std::vector<std::string> parts;
  for (const auto& [shape, group] : groups.items()) {
    parts.push_back("orientation \"" + shape + "\" (" + std::to_string(group["files"].size()) +
                    " " + group["label"].get<std::string>() + ")");
  }
  return "This folder holds more than one orientation. Analyze, sequence and edit each group on "
         "its own: " +
         joined(parts) +
         ". Analyze the clips in the folder directly (clip_filmstrip with folder and file, "
         "transcribe_footage with orientation); create_edit_project makes the first group's edit "
         "in the project start_folder_project opened, and a new project for each other group, "
         "from its finished plan. The footage stays where it is.";
}

// The videos that cannot be read are neither shown nor judged; naming them says why the sheet and
// the verdicts leave them out.
void note_skipped_files(Json& reply, const std::vector<Json>& skipped) {
  if (!skipped.empty()) reply["skippedFiles"] = skipped;
}

Json column_pairs() {
  Json columns = Json::array();
  for (const auto& t : kTurns) {
    columns.push_back({{"columns", t.columns}, {"shows", t.shows}, {"turn", t.turn}});
  }
  return columns;
}

}  // namespace

Result<Json> orientation_sheet(const Json& args) {
  const Json& folder_arg = json_member(args, "folder");
  if (!folder_arg.is_string()) return Failure{"Missing folder"};
  const fs::path folder(folder_arg.get<std::string>());
  const auto files = footage_files_with_keys(folder);
  if (!files) return Failure{files.error()};
  const std::vector<FootageFileFacts>& all = files.value().videos;
  const std::uint64_t start = count_arg(args, "startIndex").value_or(0);
  if (start >= all.size()) return Failure{"startIndex is past the last video"};
  const std::size_t end =
      std::min<std::size_t>(static_cast<std::size_t>(start) + kPageSize, all.size());
  const std::vector<FootageFileFacts> page(all.begin() + static_cast<std::ptrdiff_t>(start),
                                           all.begin() + static_cast<std::ptrdiff_t>(end));
  const auto suspects = orientation_suspects(shape_facts(all));
  auto scratch = WorkFolder::create("orient", now_unix_ms());
  if (!scratch) return Failure{scratch.error()};
  const fs::path& scratch_path = scratch.value().path();

  const auto outcomes =
      run_worker_pool<VideoMoments>(page, [&](std::size_t i, const FootageFileFacts& video) {
        return orientation_worker(i, video, folder, scratch_path);
      });
  for (const auto& outcome : outcomes) {
    if (!outcome) return Failure{outcome.error()};
  }
  if (!is_valid_utf8(scratch_path.string())) return Failure{"Temporary path is not Unicode"};
  std::vector<fs::path> tiles;
  for (std::size_t n = 1; n <= page.size() * kColumns; ++n)
    tiles.push_back(scratch_path / tile_name(n));
  const auto sheet = tile_jpegs(tiles, TileGrid{kColumns,
                                                static_cast<unsigned>(page.size()),
                                                kFrameSize,
                                                kFrameSize,
                                                6,
                                                6,
                                                {255, 255, 255}});
  if (!sheet) return Failure{sheet.error()};

  update_inspection_store(folder, [&page](Json& store) {
    for (const auto& video : page) {
      inspection_entry(store, video.file, video.size_bytes)["orientationSheet"] = true;
    }
  });

  Json clips = Json::array();
  for (std::size_t i = 0; i < page.size(); ++i) {
    const auto& moments = outcomes[i].value();
    Json row{{"displayed", std::to_string(page[i].width) + "x" + std::to_string(page[i].height)},
             {"file", page[i].file},
             {"moments", Json::array({round_to(moments.earlier, 1), round_to(moments.later, 1)})},
             {"row", i + 1},
             {"shape", shape_of(page[i].width, page[i].height)}};
    if (const auto it = suspects.find(page[i].file); it != suspects.end()) {
      row["suspect"] = it->second;
    }
    clips.push_back(std::move(row));
  }
  Json record{
      {"clips", std::move(clips)},
      {"columns", column_pairs()},
      {"layout", "one row per clip; " + std::to_string(kColumns) +
                     " columns: the same two moments (the two with the most detail of eight "
                     "spread over the clip; each row's moments gives their seconds) as filmed, "
                     "then turned clockwise, then turned counterclockwise, then turned upside "
                     "down; gray is padding"},
      {"nextStartIndex", end < all.size() ? Json(end) : Json(nullptr)},
      {"question", kQuestion},
      {"totalVideos", all.size()}};
  note_skipped_files(record, files.value().skipped);
  return Json{{"content", Json::array({text_part(write_json(record)), image_part(sheet.value())})}};
}

Result<Json> record_orientation_tool(const Json& args) {
  const Json& folder_arg = json_member(args, "folder");
  if (!folder_arg.is_string()) return Failure{"Missing folder"};
  const fs::path folder(folder_arg.get<std::string>());
  const auto files = footage_files_with_keys(folder);
  if (!files) return Failure{files.error()};
  const std::vector<FootageFileFacts>& videos = files.value().videos;
  const Json inspection = read_inspection_store(folder);
  const auto suspects = orientation_suspects(shape_facts(videos));
  const auto verdicts = read_verdicts(json_member(args, "checks"), videos);
  if (!verdicts) return Failure{verdicts.error()};
  if (auto refusal = verdict_set_refusal(verdicts.value(), videos, inspection, suspects)) {
    return Failure{std::move(*refusal)};
  }

  auto locked = read_analysis_for_update(folder);
  if (!locked) return Failure{locked.error()};
  auto [lock, analysis] = std::move(locked).value();
  const std::uint64_t stamp = analysis_stamp(analysis);
  Json groups = Json::object();
  Json& clips = analysis["clips"];
  for (const auto& video : videos) {
    const Verdict& verdict = verdicts.value().at(video.file);
    const std::int64_t turn = *verdict.turn;
    const bool sideways = turn == 90 || turn == -90;
    const std::string shape =
        sideways ? shape_of(video.height, video.width) : shape_of(video.width, video.height);
    Json& entry = clips[video.file];
    const Json& stored_size = json_member(entry, "sizeBytes");
    if (!is_unsigned_integer(stored_size) || stored_size.get<std::uint64_t>() != video.size_bytes) {
      entry = Json::object();
    }
    entry["sizeBytes"] = video.size_bytes;
    entry["savedAt"] = stamp;
    entry["orientationCheck"] = Json{{"checkedAt", stamp},
                                     {"evidence", verdict.evidence.value_or("")},
                                     {"shape", shape},
                                     {"turnClockwise", turn}};
    Json& group = groups[shape];
    if (group.is_null()) {
      group =
          Json{{"files", Json::array()}, {"label", shape_label(shape)}, {"turned", Json::array()}};
    }
    group["files"].push_back(video.file);
    if (turn != 0) group["turned"].push_back({{"file", video.file}, {"turnClockwise", turn}});
  }
  analysis["updatedAt"] = stamp;
  const auto written = write_analysis_store(folder, analysis);
  if (!written) return Failure{written.error()};
  Json reply{
      {"groups", groups}, {"next", orientation_next_step(groups)}, {"turnedNote", kTurnedPlanNote}};
  note_report_failure(reply, written.value());
  note_skipped_files(reply, files.value().skipped);
  return json_text_result(std::move(reply));
}

}  // namespace lq::agent

#include "orientation_tools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <system_error>

#include "footage_folder.h"
#include "frames.h"
#include "helpers.h"
#include "inspection.h"
#include "look_tools.h"
#include "media.h"
#include "orientation.h"
#include "os_error.h"
#include "unicode_text.h"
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

bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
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
  const std::vector<FootageFileFacts>& all = files.value();
  const std::uint64_t start = count_arg(args, "startIndex").value_or(0);
  if (start >= all.size()) return Failure{"startIndex is past the last video"};
  const std::size_t end =
      std::min<std::size_t>(static_cast<std::size_t>(start) + kPageSize, all.size());
  const std::vector<FootageFileFacts> page(all.begin() + static_cast<std::ptrdiff_t>(start),
                                           all.begin() + static_cast<std::ptrdiff_t>(end));
  std::vector<ClipShapeFacts> shapes;
  for (const auto& f : all) {
    shapes.push_back({f.capture_seconds, f.file, f.size_bytes, f.width, f.height});
  }
  const auto suspects = orientation_suspects(shapes);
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

  Json store = read_inspection_store(folder);
  for (const auto& video : page) {
    inspection_entry(store, video.file, video.size_bytes)["orientationSheet"] = true;
  }
  (void)write_inspection_store(folder, store);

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
  const Json record{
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
  return Json{{"content", Json::array({text_part(write_json(record)), image_part(sheet.value())})}};
}

}  // namespace lq::agent

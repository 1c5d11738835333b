#include "tools/footage/look_tools.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <stop_token>
#include <thread>

#include "analysis/lookups.h"
#include "common/helpers.h"
#include "media/footage_folder.h"
#include "media/frames.h"
#include "media/inspection.h"
#include "media/live.h"
#include "media/media.h"
#include "media/tiling.h"
#include "media/work_folder.h"
#include "text/unicode_text.h"
#include "wall_clock.h"
#include "workflows/workflow_store.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTurnedPictureNote =
    "Shown turned by its orientation check, as the project will show it. If it still looks "
    "sideways or upside down, the check is wrong: record_orientation again.";
constexpr std::string_view kAsFilmedNote =
    "Shown as filmed, as the project will show it. If text reads upside down or sideways, or the "
    "filmer's hands reach in from the top, the check is wrong: record_orientation again.";
constexpr std::string_view kVaryNote =
    "Frame sizes vary across this clip: likely camera or subject movement; verify the passage in "
    "motion before finalizing cut points.";
constexpr std::string_view kSimilarNote =
    "Frames look similar in size: likely static; still verify joins in Lumenquill.";
constexpr std::string_view kLongNote =
    "Long clip: cover distinct moments with two passages (start settled, end settled) and verify "
    "motion in Lumenquill before finalizing cut points; filmstrip frames cannot prove smooth "
    "motion.";
constexpr std::string_view kCompareLayout =
    "one row per source in the order given; column i is the same source second in every row; "
    "black = the source has ended";

std::string text_or_empty(const Json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::uint64_t info_unsigned(const Json& clip, std::string_view key) {
  const Json& value = json_member(json_member(clip, "info"), key);
  return is_unsigned_integer(value) ? value.get<std::uint64_t>() : 0;
}

Result<double> sample_interval(const Json& workflow) {
  const Json& interval = json_member(json_member(workflow, "settings"), "sampleIntervalSec");
  if (!interval.is_number()) return Failure{"Workflow has no sample interval"};
  return interval.get<double>();
}

std::string box_filter(std::int64_t turn, unsigned w, unsigned h) {
  const std::string ws = std::to_string(w);
  const std::string hs = std::to_string(h);
  return turn_filter_prefix(turn) + "scale=" + ws + ":" + hs +
         ":force_original_aspect_ratio=decrease,pad=" + ws + ":" + hs + ":(ow-iw)/2:(oh-ih)/2";
}

Json sheet_result(std::string text, std::string_view jpeg) {
  return Json{{"content", Json::array({text_part(std::move(text)), image_part(jpeg)})}};
}

// --- clip_filmstrip --------------------------------------------------------------------------

struct FilmstripPlan {
  fs::path folder;
  std::int64_t turn = 0;
  unsigned width = 320;
  unsigned height = 180;
  bool exact = false;
  std::uint64_t start_index = 0;
  std::uint64_t count = 0;
  double interval = 0;
  double duration = 0;
  KeyframeTimes keyframes;
  std::string source_path;
  std::uint64_t frame_count = 0;
  std::uint64_t page_size = 0;
  bool folder_form = false;
  std::string source_id;
  Json file;
  std::string workflow_id;
};

// One page's frames (the JPEG bytes of frame-001.jpg... in page order) and the sheet they tile
// into, as a call answers with them or as a page decoded ahead waits to be asked for.
struct FilmstripPage {
  std::string decode = "exact";
  std::vector<double> picks;  // the keyframe times, when decoded from keyframes
  std::vector<std::string> jpegs;
  std::string sheet;
};

// Pages that a call decoded ahead of the one it was asked for, kept until they are asked for
// (each is handed out once), oldest dropped first past a budget of bytes.
class FilmstripPageStore {
 public:
  std::optional<FilmstripPage> take(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const auto found = find(key);
    if (found == pages_.end()) return std::nullopt;
    FilmstripPage page = std::move(found->second);
    bytes_ -= page_bytes(page);
    pages_.erase(found);
    return page;
  }

  bool holds(const std::string& key) {
    const std::lock_guard lock(mutex_);
    return find(key) != pages_.end();
  }

  void put(std::string key, FilmstripPage page) {
    const std::lock_guard lock(mutex_);
    bytes_ += page_bytes(page);
    pages_.emplace_back(std::move(key), std::move(page));
    while (bytes_ > kBudgetBytes && !pages_.empty()) {
      bytes_ -= page_bytes(pages_.front().second);
      pages_.pop_front();
    }
  }

 private:
  static constexpr std::size_t kBudgetBytes = 64u << 20;
  using Entries = std::deque<std::pair<std::string, FilmstripPage>>;
  Entries::iterator find(const std::string& key) {
    return std::find_if(pages_.begin(), pages_.end(),
                        [&](const auto& entry) { return entry.first == key; });
  }
  static std::size_t page_bytes(const FilmstripPage& page) {
    std::size_t bytes = page.sheet.size();
    for (const auto& jpeg : page.jpegs) bytes += jpeg.size();
    return bytes;
  }

  std::mutex mutex_;
  Entries pages_;
  std::size_t bytes_ = 0;
};

FilmstripPageStore& filmstrip_page_store() {
  static FilmstripPageStore store;
  return store;
}

// What makes two pages the same: the file as it is now and everything that shapes its frames.
std::optional<std::string> filmstrip_page_key(const FilmstripPlan& plan, std::uint64_t start_index,
                                              std::uint64_t count) {
  const auto identity = media_file_identity(plan.source_path);
  if (!identity) return std::nullopt;
  char numbers[160];
  std::snprintf(numbers, sizeof numbers, "%ju|%jd|%.17g|%.17g|%d|%ju|%ju", identity->size,
                static_cast<std::intmax_t>(identity->write_time_ns), plan.interval, plan.duration,
                plan.exact ? 1 : 0, static_cast<std::uintmax_t>(start_index),
                static_cast<std::uintmax_t>(count));
  return identity->path.string() + "|" + box_filter(plan.turn, plan.width, plan.height) + "|" +
         numbers;
}

struct PageJob {
  std::uint64_t start = 0;
  std::uint64_t count = 0;
  fs::path folder;
};

// The pages of one call by job, each read and tiled, or the failure that stopped it.
struct DecodedPages {
  std::vector<PageJob> jobs;
  std::vector<Result<FilmstripPage>> pages;
};

// The asked page, held from an earlier call that decoded it ahead.
std::optional<FilmstripPage> held_page(const FilmstripPlan& plan) {
  const auto key = filmstrip_page_key(plan, plan.start_index, plan.count);
  if (!key) return std::nullopt;
  return filmstrip_page_store().take(*key);
}

// The most frames one exact run decodes, unless a page would need more than kMaxWorkers runs: a
// page of the built-in workflow's 24 frames goes to two runs side by side.
constexpr std::uint64_t kRunFrames = 12;

// The runs a page of `count` frames is decoded by: one at keyframes; exact, runs of at most
// kRunFrames frames, since a run decodes its own stretch only (from the keyframe before it), so
// the longest run, not the longest page, sets the wait.
std::uint64_t run_parts(const FilmstripPlan& plan, std::uint64_t count) {
  if (!plan.exact) return 1;
  return std::clamp<std::uint64_t>(count / kRunFrames + (count % kRunFrames != 0), 1, kMaxWorkers);
}

// The asked page and the pages after it (the rest of the clip, as far as `run_slots` runs go at
// once); a following page that is still held from an earlier call is not decoded again.
std::vector<PageJob> page_spans(const FilmstripPlan& plan, std::size_t run_slots) {
  std::vector<PageJob> spans{{plan.start_index, plan.count, plan.folder}};
  const auto key = filmstrip_page_key(plan, plan.start_index, plan.count);
  std::uint64_t next = plan.start_index + plan.count;
  std::uint64_t count = 0;
  std::uint64_t runs = run_parts(plan, plan.count);
  for (std::size_t following = 1;
       key && plan.count > 0 && next < plan.frame_count && following < kMaxWorkers;
       ++following, next += count) {
    count = std::min(plan.frame_count - next, plan.page_size);
    const auto page_key = filmstrip_page_key(plan, next, count);
    if (!page_key || filmstrip_page_store().holds(*page_key)) continue;
    runs += run_parts(plan, count);
    if (runs > run_slots) break;
    spans.push_back({next, count, {}});
  }
  return spans;
}

// The page spans, the following ones each in a folder of its own.
std::vector<PageJob> page_jobs(const FilmstripPlan& plan, std::size_t run_slots) {
  std::vector<PageJob> jobs = page_spans(plan, run_slots);
  for (std::size_t k = 1; k < jobs.size(); ++k) {
    jobs[k].folder = plan.folder / ("ahead-" + std::to_string(k));
    std::error_code ec;
    if (!fs::create_directory(jobs[k].folder, ec)) {
      jobs.resize(k);
      break;
    }
  }
  return jobs;
}

// One extraction run of a call: the frames [offset, offset + count) of job `job`'s page.
struct PageRun {
  std::size_t job = 0;
  std::uint64_t offset = 0;
  std::uint64_t count = 0;
};

// The runs of a call's pages, as run_parts has them and as even as they come. The cut depends on
// the page alone, so a page decoded ahead is still the page asked for alone. A run that starts
// inside a page keeps the frames the page's one run would keep there, as the fps filter keeps for
// each slot the last frame that falls into it, wherever the decoding began; only a clip with no
// frame at all for more than half a spacing at the start of a run can differ there, as it can at
// the start of a page.
std::vector<PageRun> page_runs(const FilmstripPlan& plan, const std::vector<PageJob>& jobs) {
  std::vector<PageRun> runs;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    const std::uint64_t count = jobs[k].count;
    const std::uint64_t parts = run_parts(plan, count);
    std::uint64_t offset = 0;
    for (std::uint64_t part = 0; part < parts; ++part) {
      const std::uint64_t length = count / parts + (part < count % parts ? 1 : 0);
      runs.push_back({k, offset, length});
      offset += length;
    }
  }
  return runs;
}

// The pictures of the keyframe picks, one per pick in pick order (a repeated pick repeats its
// picture), each file read once.
Result<std::vector<std::string>> read_pick_pictures(const std::vector<fs::path>& files) {
  std::vector<std::string> jpegs;
  jpegs.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto same =
        std::find(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(i), files[i]);
    if (same != files.begin() + static_cast<std::ptrdiff_t>(i)) {
      jpegs.push_back(jpegs[static_cast<std::size_t>(same - files.begin())]);
      continue;
    }
    auto bytes = read_file_bytes(files[i], kMaxPictureBytes);
    if (!bytes) return Failure{bytes.error()};
    jpegs.push_back(std::move(bytes).value());
  }
  return jpegs;
}

// One run's frames: at keyframes, the page's pictures by pick; exact, written into its page's
// folder as frame-<offset + 1>.jpg onward.
Result<FilmstripPage> extract_page_run(const FilmstripPlan& plan, const PageJob& job,
                                       const PageRun& run, unsigned threads, std::stop_token stop) {
  const std::string filter = box_filter(plan.turn, plan.width, plan.height);
  const double s = plan.interval;
  FilmstripPage page;
  if (!plan.exact) {
    std::vector<double> targets;
    for (std::uint64_t i = 0; i < job.count; ++i) {
      targets.push_back(
          std::min((static_cast<double>(job.start + i) + 0.5) * s, plan.duration - 0.001));
    }
    const std::vector<double> picks = nearest_keyframes(*plan.keyframes, targets);
    const auto files = extract_keyframe_picks(plan.source_path, picks, filter, job.folder);
    if (files) {
      auto jpegs = read_pick_pictures(files.value());
      if (!jpegs) return Failure{jpegs.error()};
      page.decode = "keyframes";
      page.picks = picks;
      page.jpegs = std::move(jpegs).value();
      return page;
    }
  }
  if (auto problem = extract_frame_exact(
          plan.source_path, static_cast<double>(job.start + run.offset) * s, run.count, s, filter,
          job.folder / "frame-%03d.jpg", threads, std::move(stop), run.offset + 1)) {
    return Failure{*problem};
  }
  return page;
}

TileGrid page_grid(const FilmstripPlan& plan, std::size_t frames) {
  const auto columns = static_cast<unsigned>(std::min<std::size_t>(frames, 4));
  return TileGrid{columns, static_cast<unsigned>((frames + columns - 1) / columns), plan.width,
                  plan.height};
}

// A page whose runs are done: its exact frames read from its folder (at keyframes, its run read
// them already), then tiled. Its failures come in the order that listing the folder and tiling
// give them.
Result<FilmstripPage> finish_page(const FilmstripPlan& plan, const PageJob& job,
                                  FilmstripPage page) {
  std::vector<fs::path> files;
  if (page.decode != "keyframes") {
    auto listed = sorted_dir_files(job.folder, "frame-");
    if (!listed) return Failure{listed.error()};
    files = std::move(listed).value();
  }
  if (files.empty() && page.jpegs.empty()) {
    return Failure{"Could not extract frames from this video"};
  }
  if (!is_valid_utf8((job.folder / "frame-%03d.jpg").string())) {
    return Failure{"Temporary path is not Unicode"};
  }
  for (const fs::path& file : files) {
    auto bytes = read_file_bytes(file, kMaxPictureBytes);
    if (!bytes) return Failure{bytes.error()};
    page.jpegs.push_back(std::move(bytes).value());
  }
  std::vector<TileCell> cells;
  for (std::size_t i = 0; i < page.jpegs.size(); ++i) {
    cells.push_back({&page.jpegs[i], "frame-" + three_digits(i + 1) + ".jpg"});
  }
  auto sheet = tile_jpeg_bytes(cells, page_grid(plan, page.jpegs.size()));
  if (!sheet) return Failure{sheet.error()};
  page.sheet = std::move(sheet).value();
  return page;
}

// A job of a call's pool: the keyframe listing (when the call lists the keyframes beside its
// runs), one run, or one page's reading and tiling once its runs are done.
struct PoolJob {
  enum class Kind { listing, run, finish } kind = Kind::run;
  std::size_t index = 0;  // the run's, or the page's
};

// The runs of a call's pages as they end: each run's outcome, and how many runs each page still
// waits for.
class RunBoard {
 public:
  RunBoard(const std::vector<PageRun>& runs, std::size_t pages)
      : outcomes_(runs.size()), left_(pages, 0) {
    for (const PageRun& run : runs) ++left_[run.job];
  }

  void done(const PageRun& run, std::size_t r, Result<FilmstripPage> outcome) {
    {
      const std::lock_guard lock(mutex_);
      outcomes_[r].emplace(std::move(outcome));
      --left_[run.job];
    }
    changed_.notify_all();
  }

  // Page k's outcome once all its runs are done: its first run's, unless a later one failed; a
  // run ends short only where the clip ends, and the runs after it then find no frame, so a
  // page's frames stay numbered from its first on.
  Result<FilmstripPage> page(const std::vector<PageRun>& runs, std::size_t k) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return left_[k] == 0; });
    std::optional<Result<FilmstripPage>> page;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      if (runs[r].job != k) continue;
      if (!page) {
        page = std::move(*outcomes_[r]);
      } else if (*page && !*outcomes_[r]) {
        page = std::move(*outcomes_[r]);
      }
    }
    return std::move(*page);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<Result<FilmstripPage>>> outcomes_;
  std::vector<std::size_t> left_;
};

// Every page gets the frames its own runs give when it is asked for alone (so its pictures are
// the same), and all the runs of the call go at once with the cores shared out between them,
// beside the keyframe listing `listing` when there is one (on the same pool, first). A page is
// read and tiled on the pool as soon as its own runs are done, while the other pages' runs go
// on; jobs are taken in order, so a thread that waits for a page's runs waits only for runs that
// other threads have already started. A page's first failed run is its failure.
DecodedPages decode_pages(const FilmstripPlan& plan, std::vector<PageJob> jobs,
                          const std::function<void()>& listing, std::stop_token stop) {
  const std::vector<PageRun> runs = page_runs(plan, jobs);
  std::vector<PoolJob> pool;
  if (listing) pool.push_back({PoolJob::Kind::listing, 0});
  for (std::size_t r = 0; r < runs.size(); ++r) pool.push_back({PoolJob::Kind::run, r});
  for (std::size_t k = 0; k < jobs.size(); ++k) pool.push_back({PoolJob::Kind::finish, k});
  const std::size_t run_slots = listing ? kMaxWorkers - 1 : kMaxWorkers;
  const unsigned threads = decoder_threads_for(std::min(runs.size(), run_slots));
  RunBoard board(runs, jobs.size());
  auto outcomes = run_worker_pool<FilmstripPage>(pool, [&](std::size_t, const PoolJob& job) {
    switch (job.kind) {
      case PoolJob::Kind::listing:
        listing();
        return Result<FilmstripPage>(FilmstripPage{});
      case PoolJob::Kind::run: {
        const PageRun& run = runs[job.index];
        Result<FilmstripPage> outcome = Failure{std::string()};
        try {
          outcome = extract_page_run(plan, jobs[run.job], run, threads, stop);
        } catch (const std::exception& e) {
          outcome = Failure{std::string("Frame work failed: ") + e.what()};
        }
        board.done(run, job.index, std::move(outcome));
        return Result<FilmstripPage>(FilmstripPage{});
      }
      case PoolJob::Kind::finish:
        break;
    }
    auto page = board.page(runs, job.index);
    if (!page) return page;
    return finish_page(plan, jobs[job.index], std::move(page).value());
  });
  std::vector<Result<FilmstripPage>> pages;
  for (std::size_t j = pool.size() - jobs.size(); j < pool.size(); ++j) {
    pages.push_back(std::move(outcomes[j]));
  }
  return {std::move(jobs), std::move(pages)};
}

// The following pages of a call that came out whole, kept for the calls that will ask for them.
// Answers the asked page.
Result<FilmstripPage> keep_pages_ahead(const FilmstripPlan& plan, DecodedPages decoded) {
  for (std::size_t k = 1; k < decoded.jobs.size(); ++k) {
    const auto page_key = filmstrip_page_key(plan, decoded.jobs[k].start, decoded.jobs[k].count);
    if (!decoded.pages[k] || !page_key) continue;
    filmstrip_page_store().put(*page_key, std::move(decoded.pages[k]).value());
  }
  return std::move(decoded.pages.front());
}

// The asked page, held from an earlier call that decoded it ahead, or decoded with the following
// pages side by side, or taken from the runs that `started` already made for this plan.
Result<FilmstripPage> filmstrip_page(const FilmstripPlan& plan,
                                     std::optional<DecodedPages> started) {
  if (!started) {
    if (auto page = held_page(plan)) return std::move(*page);
    started = decode_pages(plan, page_jobs(plan, kMaxWorkers), {}, {});
  }
  return keep_pages_ahead(plan, std::move(*started));
}

// The keyframe verdict: the keyframes as listed (none when they cannot be), and exact decoding
// where they leave a stretch of more than one and a half spacings without one.
void settle_keyframes(FilmstripPlan& plan, const Result<KeyframeTimes>& keyframes) {
  plan.keyframes = keyframes ? keyframes.value() : std::make_shared<const std::vector<double>>();
  const double gap =
      plan.keyframes->empty() ? plan.duration : widest_keyframe_gap(*plan.keyframes, plan.duration);
  plan.exact = !(1.5 * plan.interval >= gap);
}

// Settles the keyframes of the plan. A clip met for the first time has its keyframes listed by a
// read of all its packets before the first decode could start; when the cores allow the listing
// and the runs at once, the listing
// goes first on the pool of the exact page runs (which need no keyframe), and the runs are
// stopped if the keyframes turn out close enough to be used. Answers those runs when the frames
// are exact.
std::optional<DecodedPages> settle_keyframes_decoding_beside(FilmstripPlan& plan) {
  FilmstripPlan exact = plan;
  exact.exact = true;
  const std::size_t run_slots = kMaxWorkers - 1;
  std::uint64_t runs = 0;
  for (const PageJob& span : page_spans(exact, run_slots)) runs += run_parts(exact, span.count);
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const auto key = filmstrip_page_key(exact, exact.start_index, exact.count);
  if (keyframes_known(plan.source_path) || !key || filmstrip_page_store().holds(*key) ||
      cores < kMinDecoderThreads * runs + 1) {
    settle_keyframes(plan, keyframe_times_cached(plan.source_path));
    return std::nullopt;
  }
  std::vector<PageJob> jobs = page_jobs(exact, run_slots);
  std::stop_source keyframes_usable;
  const std::function<void()> listing = [&] {
    Result<KeyframeTimes> listed = Failure{std::string()};
    try {
      listed = keyframe_times_cached(plan.source_path);
    } catch (const std::exception&) {
      // A listing that could not be made leaves the clip without keyframes, as a failed one.
    }
    settle_keyframes(plan, listed);
    if (!plan.exact) keyframes_usable.request_stop();
  };
  DecodedPages decoded =
      decode_pages(exact, std::move(jobs), listing, keyframes_usable.get_token());
  if (plan.exact) return decoded;
  // The stopped runs leave partial pages behind.
  std::error_code ignored;
  if (const auto written = sorted_dir_files(plan.folder, "frame-")) {
    for (const auto& file : written.value()) fs::remove(file, ignored);
  }
  for (std::size_t k = 1; k < decoded.jobs.size(); ++k) {
    fs::remove_all(decoded.jobs[k].folder, ignored);
  }
  return std::nullopt;
}

Result<Json> clip_filmstrip_sheet(const FilmstripPlan& plan, std::optional<DecodedPages> started) {
  const double s = plan.interval;
  const double last_second = plan.duration - 0.001;
  const auto page = filmstrip_page(plan, std::move(started));
  if (!page) return Failure{page.error()};
  const std::vector<double>& picks = page.value().picks;
  const std::vector<std::string>& jpegs = page.value().jpegs;
  const std::uint64_t n = jpegs.size();

  std::vector<std::uint64_t> sizes;
  double sum = 0;
  for (const auto& jpeg : jpegs) {
    sizes.push_back(jpeg.size());
    sum += static_cast<double>(sizes.back());
  }
  const double mean = sum / static_cast<double>(n);
  double spread = 0;
  if (mean > 0) {
    for (const auto size : sizes) spread += std::abs(static_cast<double>(size) - mean);
    spread = spread / mean / static_cast<double>(n);
  }
  const std::string_view hint = plan.duration > 10 ? kLongNote
                                : spread > 0.15    ? kVaryNote
                                                   : kSimilarNote;
  const unsigned columns = page_grid(plan, n).columns;

  Json entries = Json::array();
  std::vector<LiveFrame> live_frames;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t index = plan.start_index + i;
    const double second =
        i < picks.size() ? picks[i] : std::min((static_cast<double>(index) + 0.5) * s, last_second);
    const double approx = round_to(second, 3);
    const Json approx_json = std::isfinite(approx) ? Json(approx) : Json(nullptr);
    entries.push_back({{"approxSecond", approx_json}, {"bytes", sizes[i]}, {"index", index}});
    live_frames.push_back({index, std::isfinite(approx) ? approx : 0.0, jpegs[i]});
  }
  const bool full_page = n == plan.count && plan.start_index + n < plan.frame_count;
  const Json next = full_page ? Json(plan.start_index + n) : Json(nullptr);

  record_viewed_span(plan.source_path, static_cast<double>(plan.start_index) * s,
                     static_cast<double>(plan.start_index + n) * s, plan.duration);
  if (plan.folder_form) {
    publish_live_view(plan.source_path, plan.duration, s, plan.frame_count, live_frames);
  }

  Json summary{{"columns", columns},
               {"decode", page.value().decode},
               {"durationSec", plan.duration},
               {"file", plan.file},
               {"frameSizeSpread", round_to(spread, 3)},
               {"frames", std::move(entries)},
               {"intervalSec", s},
               {"longClip", plan.duration > 10},
               {"motionHint", hint},
               {"nextStartIndex", next},
               {"order", "left to right, then top to bottom"},
               {"sourceId", plan.source_id},
               {"thumbnailHeight", plan.height},
               {"thumbnailWidth", plan.width},
               {"workflowId", plan.workflow_id}};
  if (plan.turn != 0) {
    summary["turnedClockwise"] = plan.turn;
    summary["turnNote"] = kTurnedPictureNote;
  } else {
    summary["turnNote"] = kAsFilmedNote;
  }
  return sheet_result(write_json(summary), page.value().sheet);
}

// --- compare_clips ---------------------------------------------------------------------------

struct CompareRequest {
  fs::path folder;
  std::vector<Json> sources;
  std::vector<std::uint64_t> counts;
  std::vector<double> durations;
  double interval = 0;
  double start = 0;
  std::uint64_t columns = 8;
  std::optional<double> next_start;
};

constexpr unsigned kCompareTileWidth = 256;
constexpr unsigned kCompareTileHeight = 144;

Result<Json> compare_clips_sheet(const CompareRequest& request) {
  std::vector<FilmstripRowJob> jobs;
  std::vector<std::int64_t> turns;
  for (std::size_t r = 0; r < request.sources.size(); ++r) {
    turns.push_back(saved_orientation_check(request.sources[r]));
    jobs.push_back({text_or_empty(json_member(request.sources[r], "sourcePath")), request.counts[r],
                    turns.back()});
  }
  const FilmstripShared shared{request.folder,
                               kCompareTileWidth,
                               kCompareTileHeight,
                               request.durations,
                               request.interval,
                               request.start,
                               decoder_threads_for(std::min(jobs.size(), kMaxWorkers))};
  const auto rows = run_worker_pool<FilmstripRowResult>(
      jobs,
      [&](std::size_t i, const FilmstripRowJob& job) { return filmstrip_worker(i, job, shared); });
  std::vector<fs::path> cells;
  Json row_records = Json::array();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!rows[r]) return Failure{rows[r].error()};
    const FilmstripRowResult& row = rows[r].value();
    if (row.files > 0) {
      record_viewed_span(jobs[r].source_path, request.start,
                         request.start + static_cast<double>(row.files) * request.interval,
                         request.durations[r]);
    }
    const fs::path row_folder = request.folder / ("row" + std::to_string(r));
    // Cells past a row's frames stay black.
    for (std::uint64_t k = 0; k < request.columns; ++k) {
      cells.push_back(k < row.files ? row_folder / ("f-" + three_digits(k + 1) + ".jpg")
                                    : fs::path());
    }
    const auto split = split_folder_and_file(jobs[r].source_path);
    Json record{{"durationSec", request.durations[r]},
                {"file", split ? split->second : std::string()},
                {"frameSeconds", row.seconds},
                {"row", r + 1},
                {"sourceId", json_member(request.sources[r], "id")}};
    if (turns[r] != 0) record["turnedClockwise"] = turns[r];
    row_records.push_back(std::move(record));
  }
  const auto sheet = tile_jpegs(cells, TileGrid{static_cast<unsigned>(request.columns),
                                                static_cast<unsigned>(request.sources.size()),
                                                kCompareTileWidth, kCompareTileHeight});
  if (!sheet) return Failure{sheet.error()};
  const Json text{
      {"columns", request.columns},
      {"intervalSec", request.interval},
      {"layout", kCompareLayout},
      {"nextStartSecond", request.next_start ? Json(*request.next_start) : Json(nullptr)},
      {"rows", std::move(row_records)},
      {"startSecond", request.start}};
  return sheet_result(write_json(text), sheet.value());
}

}  // namespace

std::optional<std::uint64_t> count_arg(const Json& args, std::string_view key) {
  const Json& value = json_member(args, key);
  if (!is_unsigned_integer(value)) return std::nullopt;
  return value.get<std::uint64_t>();
}

std::optional<double> number_arg(const Json& args, std::string_view key) {
  const Json& value = json_member(args, key);
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

bool is_video_clip(const Json& clip) {
  const Json& info = json_member(clip, "info");
  return json_member(info, "hasVideo") == Json(true) && json_member(info, "isImage") != Json(true);
}

double clip_duration(const Json& clip) {
  const Json& duration = json_member(json_member(clip, "info"), "duration");
  return duration.is_number() ? duration.get<double>() : 0.0;
}

Result<LookWorkflow> look_workflow(const Json& args) {
  const Json& id_arg = json_member(args, "workflowId");
  std::string id =
      id_arg.is_string() ? id_arg.get<std::string>() : std::string(kDefaultLookWorkflow);
  const auto data = app_data_dir();
  if (!data) return Failure{data.error()};
  auto workflow = workflows::find_workflow(data.value(), id);
  if (!workflow) return Failure{workflow.error()};
  return LookWorkflow{std::move(id), std::move(workflow).value()};
}

Result<Json> sample_frame(const Json& args) {
  const auto clip = resolve_clip_arg(args);
  if (!clip) return Failure{clip.error()};
  const std::string label = text_or_empty(json_member(clip.value(), "id"));
  const Json& duration_value = json_member(json_member(clip.value(), "info"), "duration");
  double second = 0.5;
  if (const auto given = number_arg(args, "second")) {
    second = *given;
  } else if (duration_value.is_number()) {
    second = duration_value.get<double>() / 2;
  }
  const double duration = clip_duration(clip.value());
  if (!std::isfinite(second) || second < 0 || second >= duration) {
    return Failure{"Frame time outside source"};
  }
  const Json& source = json_member(clip.value(), "sourcePath");
  if (!source.is_string()) return Failure{"No source path"};
  const std::int64_t turn = saved_orientation_check(clip.value());
  const auto jpeg = sidecar_tool(
      "ffmpeg",
      {"-hide_banner", "-loglevel", "error", "-threads", "2", "-ss", fixed(second, 3), "-i",
       ffmpeg_file_input(source.get<std::string>()), "-frames:v", "1", "-vf",
       turn_filter_prefix(turn) + "scale=640:-2", "-f", "image2pipe", "-vcodec", "mjpeg", "-"},
      run_limit_for(duration));
  if (!jpeg) return Failure{jpeg.error()};
  std::string caption = label + " at " + fixed(second, 2) + "s";
  if (turn != 0) {
    caption +=
        ", turned " + std::to_string(turn) + "\u00b0 clockwise. " + std::string(kTurnedPictureNote);
  }
  return sheet_result(std::move(caption), jpeg.value());
}

Result<Json> contact_sheet(const Json& args) {
  const auto clips = resolve_clips_arg(args, true);
  if (!clips) return Failure{clips.error()};
  const std::uint64_t start = count_arg(args, "startIndex").value_or(0);
  const auto count = count_arg(args, "count");
  const std::uint64_t page = std::min<std::uint64_t>(count.value_or(20), 20);
  const std::size_t total = clips.value().size();
  if ((count && *count == 0) || start >= total) {
    return Failure{"Select 1 to 20 videos (startIndex is past the last one)"};
  }
  const auto end = static_cast<std::size_t>(std::min<std::uint64_t>(start + page, total));
  const std::vector<Json> batch(clips.value().begin() + static_cast<std::ptrdiff_t>(start),
                                clips.value().begin() + static_cast<std::ptrdiff_t>(end));
  auto folder = WorkFolder::create("contact", now_unix_ms());
  if (!folder) return Failure{folder.error()};
  return tile_frames(batch, folder.value().path(), start);
}

Result<Json> clip_filmstrip(const Json& args) {
  const auto clip = resolve_clip_arg(args);
  if (!clip) return Failure{clip.error()};
  FilmstripPlan plan;
  plan.source_id = text_or_empty(json_member(clip.value(), "id"));
  if (!is_video_clip(clip.value())) return Failure{"Filmstrips require a video source"};
  const Json& duration = json_member(json_member(clip.value(), "info"), "duration");
  if (!duration.is_number()) return Failure{"Missing source duration"};
  plan.duration = duration.get<double>();
  if (!std::isfinite(plan.duration) || plan.duration <= 0) {
    return Failure{"Invalid source duration"};
  }
  auto workflow = look_workflow(args);
  if (!workflow) return Failure{workflow.error()};
  plan.workflow_id = workflow.value().id;
  const Json& settings = json_member(workflow.value().workflow, "settings");
  if (json_member(workflow.value().workflow, "kind") != "visual") {
    return Failure{"Choose a visual editing workflow for a filmstrip"};
  }
  const auto interval = sample_interval(workflow.value().workflow);
  if (!interval) return Failure{interval.error()};
  // A spacing of zero or below would ask ffmpeg for an endless frame rate.
  if (!(interval.value() > 0) || !std::isfinite(interval.value())) {
    return Failure{"Workflow sample interval must be a positive number of seconds"};
  }
  plan.interval =
      plan.duration > 3 ? interval.value() : std::min(interval.value(), plan.duration / 3);
  const Json& max_first = json_member(settings, "maxFirstPassFrames");
  if (!is_unsigned_integer(max_first)) return Failure{"Workflow has no frame count"};
  const double total = std::max(1.0, std::ceil(plan.duration / plan.interval - 0.5));
  plan.frame_count = total >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                     : static_cast<std::uint64_t>(total);
  plan.start_index = count_arg(args, "startIndex").value_or(0);
  if (plan.start_index >= plan.frame_count) {
    return Failure{"Filmstrip startIndex is past the source duration"};
  }
  plan.page_size = max_first.get<std::uint64_t>();
  plan.count = std::min(plan.frame_count - plan.start_index, plan.page_size);
  const Json& source = json_member(clip.value(), "sourcePath");
  if (!source.is_string()) return Failure{"Missing source path"};
  plan.source_path = source.get<std::string>();
  plan.turn = saved_orientation_check(clip.value());
  const std::uint64_t w0 = info_unsigned(clip.value(), "width");
  const std::uint64_t h0 = info_unsigned(clip.value(), "height");
  const bool portrait = (plan.turn == 90 || plan.turn == -90) ? w0 > h0 : w0 < h0;
  if (portrait) {
    plan.width = 180;
    plan.height = 320;
  }
  plan.folder_form = json_member(args, "folder").is_string();
  plan.file = json_member(clip.value(), "file");
  auto folder = WorkFolder::create("filmstrip", now_unix_ns());
  if (!folder) return Failure{folder.error()};
  plan.folder = folder.value().path();
  auto started = settle_keyframes_decoding_beside(plan);
  return clip_filmstrip_sheet(plan, std::move(started));
}

Result<Json> compare_clips(const Json& args) {
  auto sources = resolve_clips_arg(args, false);
  if (!sources) return Failure{sources.error()};
  CompareRequest request;
  request.sources = std::move(sources).value();
  if (request.sources.size() < 2 || request.sources.size() > 6) {
    return Failure{"Compare 2 to 6 clips at a time"};
  }
  for (const Json& source : request.sources) {
    if (!is_video_clip(source))
      return Failure{write_json(json_member(source, "id")) + " is not a video"};
    request.durations.push_back(clip_duration(source));
  }
  auto workflow = look_workflow(args);
  if (!workflow) return Failure{workflow.error()};
  const auto interval = sample_interval(workflow.value().workflow);
  if (!interval) return Failure{interval.error()};
  if (!(interval.value() > 0) || !std::isfinite(interval.value())) {
    return Failure{"Workflow sample interval must be a positive number of seconds"};
  }
  request.interval = interval.value();
  request.columns = std::clamp<std::uint64_t>(count_arg(args, "columns").value_or(8), 4, 12);
  request.start = number_arg(args, "startSecond").value_or(0);
  if (!std::isfinite(request.start) || request.start < 0) return Failure{"Invalid startSecond"};
  const GridLayout grid =
      quantize_to_grid(request.durations, request.start, request.interval, request.columns);
  if (std::all_of(grid.counts.begin(), grid.counts.end(), [](auto c) { return c == 0; })) {
    return Failure{"startSecond is past the end of every source"};
  }
  request.counts = grid.counts;
  if (grid.beyond_end) request.next_start = grid.end;
  auto folder = WorkFolder::create("compare", now_unix_ns());
  if (!folder) return Failure{folder.error()};
  request.folder = folder.value().path();
  return compare_clips_sheet(request);
}

}  // namespace lq::agent

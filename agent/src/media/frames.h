// Frames out of footage: keyframe times (cached with the media facts), the three ways of
// extracting JPEG frames (each the pictures of one ffmpeg command, decoded in this process), the
// pool of at most six scoped worker threads that the look tools run their per-clip work on, and
// the thumbnail, filmstrip-row and fingerprint workers.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/json_text.h"
#include "media/media.h"
#include "result.h"

namespace lq::agent {

// --- keyframes and extraction ---------------------------------------------------------------

Result<KeyframeTimes> keyframe_times_cached(const std::string& path);
// Whether keyframe_times_cached answers from its cache, without a run.
bool keyframes_known(const std::string& path);
// One keyframe per wanted time: the nearest, a tie going to the earlier.
std::vector<double> nearest_keyframes(const std::vector<double>& keyframes,
                                      const std::vector<double>& wanted);
// The base filter, with a tone-mapping chain in front for PQ and HLG video.
std::string frame_filter_chain(const Json& info, std::string_view base_filter);
// "transpose=1," for 90, "transpose=2," for -90, "hflip,vflip," for 180, else "".
std::string turn_filter_prefix(std::int64_t turn);

// Problem-or-nothing results of the extraction routines.
using Problem = std::optional<std::string>;

Result<std::vector<std::filesystem::path>> extract_keyframe_picks(
    const std::string& path, const std::vector<double>& picks, std::string_view base_filter,
    const std::filesystem::path& folder);
Problem extract_frame_nearest_keyframe(const std::string& path, double time,
                                       std::string_view base_filter, int quality,
                                       const std::filesystem::path& output);
// Decodes the frames from `start` (the keyframe before it on) and keeps one every `interval`
// seconds, numbered in `pattern` from `first_number` on, leaving undecoded the frames after the
// last one kept before each keyframe. The frames decode on `threads` threads (as
// decoder_threads_for shares them out), pictures of kThreadedPicturePixels or more on at least
// kMinDecoderThreads: a stream without frames out of order has its stretches between keyframes
// decoded side by side, any other on a decoder's frame threads. The pictures do not depend on the
// threads.
// A `stop` asked for ends the run early with kStoppedRun.
Problem extract_frame_exact(const std::string& path, double start, std::uint64_t count,
                            double interval, std::string_view base_filter,
                            const std::filesystem::path& pattern, unsigned threads,
                            std::stop_token stop = {}, std::uint64_t first_number = 1);
// Decoder threads for each of `runs` extraction runs going at once: the machine's cores shared out,
// at most four a run, past which frame threads on small pictures mostly wait on each other. A
// large picture decodes faster on two threads even where runs share cores; a small one only on
// cores of its run's own.
inline constexpr std::size_t kMinDecoderThreads = 2;
inline constexpr std::size_t kMaxDecoderThreads = 4;
unsigned decoder_threads_for(std::size_t runs);
inline constexpr std::uint64_t kThreadedPicturePixels = 1280 * 720;

// The folder's "<prefix>*.jpg" files in name order, or the system's error text.
Result<std::vector<std::filesystem::path>> sorted_dir_files(const std::filesystem::path& folder,
                                                            std::string_view prefix);

// "%.<decimals>f" of a number.
std::string fixed(double value, int decimals);
// Rounds half away from zero to the given number of decimals.
double round_to(double value, int decimals);
// The number with at least three digits ("007").
std::string three_digits(std::uint64_t value);
std::uint64_t file_size_or_zero(const std::filesystem::path& path);
// The largest picture the frame tools copy: a JPEG of a few hundred kilobytes at most.
inline constexpr std::size_t kMaxPictureBytes = 64u << 20;
// A picture in a call's own work folder that replaces the target through a new temporary file
// beside it and a rename, so a link planted at the target is replaced rather than written through.
// Not flushed to the disk: these are pictures of the moment that nothing needs back after a power
// cut, and a flush for each of a page's frames costs more than the whole page's tiling. Nor is the
// folder swept of what killed writers left: only this call writes in it. The system's error text
// on failure.
Problem write_picture_over(const std::filesystem::path& to, std::string_view bytes);
// The same with the bytes of a regular file.
Problem copy_file_over(const std::filesystem::path& from, const std::filesystem::path& to);

// --- the worker pool -------------------------------------------------------------------------

inline constexpr std::size_t kMaxWorkers = 6;

// Runs `work(i, jobs[i])` for every job on min(n, 6) scoped threads that take jobs through one
// atomic counter; returns the outcomes by job position once every thread has ended.
template <typename Out, typename Job, typename Work>
std::vector<Result<Out>> run_worker_pool(const std::vector<Job>& jobs, const Work& work) {
  std::vector<std::optional<Result<Out>>> slots(jobs.size());
  std::mutex slots_lock;
  std::atomic<std::size_t> next{0};
  const auto body = [&] {
    for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1)) {
      std::optional<Result<Out>> outcome;
      try {
        outcome.emplace(work(i, jobs[i]));
      } catch (const std::exception& e) {
        outcome.emplace(Failure{std::string("Frame work failed: ") + e.what()});
      }
      std::lock_guard lock(slots_lock);
      slots[i] = std::move(outcome);
    }
  };
  {
    std::vector<std::jthread> threads;
    const std::size_t count = std::min(jobs.size(), kMaxWorkers);
    for (std::size_t t = 0; t < count; ++t) threads.emplace_back(body);
  }
  std::vector<Result<Out>> outcomes;
  outcomes.reserve(slots.size());
  for (auto& slot : slots) outcomes.push_back(std::move(*slot));
  return outcomes;
}

// --- workers ---------------------------------------------------------------------------------

// The thumbnail of the clip at page position i: the keyframe nearest its middle, fitted into
// 320x180 on black and turned by its saved check, written as <i+1 in four digits>.jpg; returns the
// cell label "<n>=<id>" (with " (turned <t>°)").
Result<std::string> thumbnail_worker(std::size_t position, const Json& clip,
                                     const std::filesystem::path& folder,
                                     std::uint64_t first_number);

struct FrameFingerprint {
  std::array<double, 48> values{};
  std::uint64_t hash = 0;
};
inline constexpr std::size_t kFingerprintFrameBytes = 16 * 16 * 3;
// None for a blank frame (brightness deviation below 5).
std::optional<FrameFingerprint> fingerprint_frame(const unsigned char* rgb);
// The fingerprints of every whole 768-byte frame that is not blank.
std::vector<FrameFingerprint> fingerprints_of(std::string_view raw);
Result<std::vector<FrameFingerprint>> fingerprint_worker(const std::string& source_path,
                                                         double interval, double duration);

struct FilmstripRowJob {
  std::string source_path;
  std::uint64_t frame_count = 0;
  std::int64_t turn = 0;
};
struct FilmstripShared {
  std::filesystem::path folder;
  unsigned tile_width = 0;
  unsigned tile_height = 0;
  std::vector<double> durations;
  double interval = 0;
  double start = 0;
  unsigned threads = 1;  // decoder threads of each row's run
};
struct FilmstripRowResult {
  std::uint64_t files = 0;
  std::vector<double> seconds;
};
// Writes row<i>/f-001.jpg... for one row of a comparison sheet.
Result<FilmstripRowResult> filmstrip_worker(std::size_t position, const FilmstripRowJob& job,
                                            const FilmstripShared& shared);

// The largest stretch of [0, duration] without a keyframe (the whole duration without any).
double widest_keyframe_gap(const std::vector<double>& keyframes, double duration);

}  // namespace lq::agent

// The take under supervision and its per-encoder record. Members marked shared are handed to the
// take's threads and its output observer before the take is built, and live as long as the last
// holder. Dropping a take closes its handles only: a running encoder keeps running and its files
// stay where they are.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "recording/encoder_process.h"
#include "recording/loopback_inputs.h"

namespace lq::recording {

using Clock = std::chrono::steady_clock;

struct Running {};
struct EndedWithCode {
  int code = 0;
};
struct EndedWithoutCode {};
using ExitState = std::variant<Running, EndedWithCode, EndedWithoutCode>;

// The last lines of the encoder's diagnostic output, oldest first.
inline constexpr std::size_t kOutputTailLines = 40;
inline constexpr std::size_t kOutputTailLineBytes = 65536;
using OutputTail = std::deque<std::string>;

// The last `limit` bytes of `text`, from the first byte there that starts a UTF-8 character
// (empty when none does).
std::string keep_end_at_boundary(std::string text, std::size_t limit);
// Keeps a line's last 65,536 bytes from a character boundary, appends it and keeps the newest 40.
void push_output_tail_line(OutputTail& tail, std::string line);
// The last `count` lines joined by line feeds.
std::string last_tail_lines(const OutputTail& tail, std::size_t count);
// Whether an encoder's log line reports a write that failed because the disk is full.
bool reports_full_disk(std::string_view line);
// What the user is told of an encoder that failed: "Your disk is full. Free up some space and try
// again." when any line of the tail reports a full disk (the encoder's own lines say only which
// write failed), otherwise its last `count` lines.
std::string encoder_failure_text(const OutputTail& tail, std::size_t count);

struct EncoderStats {
  std::uint64_t frames = 0;
  std::uint64_t missed_frames = 0;
};

template <typename T>
struct Guarded {
  std::mutex lock;
  T value{};
};

struct EncoderRecord {
  std::string output_path;
  // The file holds a picture: a take of it that ends without one frame has recorded nothing.
  bool records_picture = true;
  std::shared_ptr<Guarded<ExitState>> exit_state = std::make_shared<Guarded<ExitState>>();
  std::shared_ptr<Guarded<OutputTail>> output_tail = std::make_shared<Guarded<OutputTail>>();
  std::shared_ptr<Guarded<std::optional<Clock::time_point>>> first_input_at =
      std::make_shared<Guarded<std::optional<Clock::time_point>>>();
  std::shared_ptr<Guarded<EncoderStats>> stats = std::make_shared<Guarded<EncoderStats>>();
};

using EncoderProcesses = Guarded<std::vector<std::shared_ptr<EncoderProcess>>>;

struct RunningTake {
  std::vector<std::thread> take_threads;
  std::vector<EncoderRecord> encoders;
  std::string usage_mode;
  std::optional<std::string> camera_file_path;
  // The take sends the camera's picture to the pages (the bar grows to show it).
  bool shows_camera_preview = false;
  Clock::time_point started_at;
  std::shared_ptr<std::atomic<bool>> stop_requested = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<EncoderProcesses> encoder_processes = std::make_shared<EncoderProcesses>();
  std::shared_ptr<std::atomic<bool>> attempt_reported = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<FeederSockets> feeder_sockets = std::make_shared<FeederSockets>();

  RunningTake() = default;
  RunningTake(RunningTake&&) = default;
  RunningTake& operator=(RunningTake&&) = default;
  // Threads are left to run: a take is only dropped after its threads were joined or by a path
  // that owns no threads, and a joinable std::thread must not reach its destructor.
  ~RunningTake() {
    for (auto& thread : take_threads) {
      if (thread.joinable()) thread.detach();
    }
  }
};

}  // namespace lq::recording

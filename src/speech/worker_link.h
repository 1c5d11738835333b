// The pipe between the application and one speech worker: one JSON object per line each way. The
// worker's first line is its ready handshake; then each request ("load", "transcribe") carries a
// fresh id and is answered by any number of "progress" lines and one final line with that id. One
// reader thread per worker feeds its lines into a bounded channel; a request exchange holds the
// session for its whole run, so a worker serves one request at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "file_io.h"

namespace lq::speech {

using Json = nlohmann::json;

struct LocalWorkerError {
  enum class Kind { kStart, kTimeout, kProtocol, kWorker, kModelMismatch };
  Kind kind;
  std::string detail;

  static LocalWorkerError protocol(std::string message) {
    return {Kind::kProtocol, std::move(message)};
  }
  // The sentence the pages receive, e.g. "worker protocol failed: worker stdout closed".
  std::string text() const;
};

template <typename T>
using WorkerResult = std::variant<T, LocalWorkerError>;

inline constexpr std::size_t kMaxWorkerLine = 4 * 1024 * 1024;
inline constexpr std::size_t kChannelCapacity = 64;

// Reads lines from a pipe through an 8,192-byte buffer. A line may hold up to 4 MiB; a carriage
// return stays in the line; invalid UTF-8 becomes U+FFFD.
class WorkerLineReader {
 public:
  explicit WorkerLineReader(int fd) : fd_(fd) {}
  struct EndOfStream {};
  struct ReadError {
    bool too_long = false;
    std::string message;
  };
  using Outcome = std::variant<std::string, EndOfStream, ReadError>;
  Outcome read_line();

 private:
  int fd_;
  char buffer_[8192];
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

// The bounded channel from the reader thread to the session: lines or errors, at most 64 waiting.
class LineChannel {
 public:
  using Message = std::variant<std::string, LocalWorkerError>;
  // Waits while the channel is full; false once the receiver is gone.
  bool send(Message message);
  // No more messages will come.
  void close_sender();
  // The session is gone: a waiting or later send returns false.
  void close_receiver();
  // The next message, or nothing when `deadline` passed (`timed_out` set) or the channel is closed
  // and empty.
  std::optional<Message> receive(std::optional<std::chrono::steady_clock::time_point> deadline,
                                 bool& timed_out);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Message> queue_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

// One running worker. Letting go of the last holder closes its pipes and the channel's receiving
// end; it does not stop the process (kill_worker does).
class WorkerSession {
 public:
  WorkerSession(std::int64_t pid, FileDescriptor input, std::shared_ptr<LineChannel> output);
  ~WorkerSession();
  WorkerSession(const WorkerSession&) = delete;
  WorkerSession& operator=(const WorkerSession&) = delete;

  // Terminates the worker; a worker that has already ended counts as stopped.
  void kill_worker();
  // Waits at most 2 s for the worker to end, polling every 10 ms; warns when it outlives the wait.
  void wait_worker_exit(const std::function<void(std::string_view)>& warn);

  WorkerResult<std::monostate> send_request(const Json& request);
  WorkerResult<std::string> receive_line(std::chrono::steady_clock::duration left,
                                         std::string_view waiting_for);

  std::mutex& request_lock() { return request_mutex_; }

 private:
  std::mutex stdin_mutex_;
  FileDescriptor input_;
  std::mutex process_mutex_;
  std::int64_t pid_;
  bool reaped_ = false;
  std::mutex output_mutex_;
  std::shared_ptr<LineChannel> output_;
  std::mutex request_mutex_;
};

// Starts the thread that reads the worker's standard output into `channel` until the output ends,
// a read fails or the receiver is gone, and then calls `on_end` on that thread; false when the
// thread could not start.
bool start_output_reader(FileDescriptor output, std::shared_ptr<LineChannel> channel,
                         std::function<void()> on_end = {});

struct WorkerProgress {
  std::string stage;
  std::optional<double> fraction;
  std::optional<std::string> detail;
};

struct WorkerExchange {
  Json request;  // without its "id"
  std::chrono::steady_clock::duration deadline;
  std::string waiting_for;
  std::string final_type;
  // Reads the final answer: its value, or the failure that ends the exchange.
  std::function<WorkerResult<Json>(const Json& answer)> read_final;
  // Called for every accepted progress answer.
  std::function<void(const WorkerProgress& progress)> on_progress;
};

// Runs one request on the session: sends it with a fresh id and waits for its final answer.
WorkerResult<Json> run_worker_request(WorkerSession& session, const WorkerExchange& exchange);

// A fresh version 4 UUID, or the random source's error as a protocol failure.
WorkerResult<std::string> new_request_id();

}  // namespace lq::speech

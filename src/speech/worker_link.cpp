#include "speech/worker_link.h"

#include <cerrno>
#include <cmath>
#include <system_error>
#include <thread>

#include "os/files.h"
#include "os/process.h"
#include "os_error.h"
#include "random_bytes.h"
#include "text/unicode_text.h"

namespace lq::speech {
namespace {

constexpr auto kExitWait = std::chrono::seconds(2);
constexpr auto kExitPoll = std::chrono::milliseconds(10);

std::string json_error_message(const nlohmann::json::exception& error) {
  return error.what();
}

WorkerResult<WorkerProgress> read_progress(const Json& answer) {
  const auto stage = answer.find("stage");
  if (stage == answer.end()) return LocalWorkerError::protocol("missing field `stage`");
  if (!stage->is_string()) {
    return LocalWorkerError::protocol("invalid type: " + std::string(stage->type_name()) +
                                      ", expected a string for `stage`");
  }
  WorkerProgress progress{stage->get<std::string>(), std::nullopt, std::nullopt};
  if (const auto fraction = answer.find("fraction");
      fraction != answer.end() && !fraction->is_null()) {
    if (!fraction->is_number()) {
      return LocalWorkerError::protocol("invalid type: " + std::string(fraction->type_name()) +
                                        ", expected f64 for `fraction`");
    }
    progress.fraction = fraction->get<double>();
  }
  if (const auto detail = answer.find("detail"); detail != answer.end() && !detail->is_null()) {
    if (!detail->is_string()) {
      return LocalWorkerError::protocol("invalid type: " + std::string(detail->type_name()) +
                                        ", expected a string for `detail`");
    }
    progress.detail = detail->get<std::string>();
  }
  return progress;
}

}  // namespace

std::string LocalWorkerError::text() const {
  switch (kind) {
    case Kind::kStart:
      return "worker process could not start: " + detail;
    case Kind::kTimeout:
      return "worker protocol timed out while waiting for " + detail;
    case Kind::kProtocol:
      return "worker protocol failed: " + detail;
    case Kind::kWorker:
      return "worker returned an error: " + detail;
    case Kind::kModelMismatch:
      return "worker was built for another model version";
  }
  return detail;
}

WorkerLineReader::Outcome WorkerLineReader::read_line() {
  std::string line;
  line.reserve(256);
  for (;;) {
    if (position_ == filled_) {
      const auto read = os::read_some(fd_, buffer_, sizeof buffer_);
      if (read.error != 0 && read.error != EPIPE) {
        return ReadError{false, os_error_text(read.error)};
      }
      if (read.error != 0 || read.bytes == 0) {
        if (line.empty()) return EndOfStream{};
        return lossy_utf8(line);
      }
      position_ = 0;
      filled_ = read.bytes;
    }
    const char byte = buffer_[position_++];
    if (byte == '\n') return lossy_utf8(line);
    if (line.size() >= kMaxWorkerLine) return ReadError{true, "worker response line too long"};
    line.push_back(byte);
  }
}

bool LineChannel::send(Message message) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return receiver_closed_ || queue_.size() < kChannelCapacity; });
  if (receiver_closed_) return false;
  queue_.push_back(std::move(message));
  changed_.notify_all();
  return true;
}

void LineChannel::close_sender() {
  const std::scoped_lock lock(mutex_);
  sender_closed_ = true;
  changed_.notify_all();
}

void LineChannel::close_receiver() {
  const std::scoped_lock lock(mutex_);
  receiver_closed_ = true;
  queue_.clear();
  changed_.notify_all();
}

std::optional<LineChannel::Message> LineChannel::receive(
    std::optional<std::chrono::steady_clock::time_point> deadline, bool& timed_out) {
  timed_out = false;
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return !queue_.empty() || sender_closed_; };
  if (deadline) {
    if (!changed_.wait_until(lock, *deadline, ready)) {
      timed_out = true;
      return std::nullopt;
    }
  } else {
    changed_.wait(lock, ready);
  }
  if (queue_.empty()) return std::nullopt;
  Message message = std::move(queue_.front());
  queue_.pop_front();
  changed_.notify_all();
  return message;
}

bool start_output_reader(FileDescriptor output, std::shared_ptr<LineChannel> channel,
                         std::function<void()> on_end) {
  try {
    std::thread([output = std::move(output), channel, on_end = std::move(on_end)]() mutable {
      WorkerLineReader reader(output.get());
      for (;;) {
        auto outcome = reader.read_line();
        if (auto* line = std::get_if<std::string>(&outcome)) {
          if (!channel->send(std::move(*line))) break;
          continue;
        }
        if (const auto* error = std::get_if<WorkerLineReader::ReadError>(&outcome);
            error != nullptr && error->too_long) {
          channel->send(LocalWorkerError::protocol(error->message));
        }
        break;
      }
      output.close();
      channel->close_sender();
      if (on_end) on_end();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

WorkerSession::WorkerSession(std::int64_t pid, FileDescriptor input,
                             std::shared_ptr<LineChannel> output)
    : input_(std::move(input)), pid_(pid), output_(std::move(output)) {}

WorkerSession::~WorkerSession() {
  output_->close_receiver();
}

void WorkerSession::kill_worker() {
  const std::scoped_lock lock(process_mutex_);
  if (!reaped_) os::kill_process(pid_);
}

void WorkerSession::wait_worker_exit(const std::function<void(std::string_view)>& warn) {
  const auto deadline = std::chrono::steady_clock::now() + kExitWait;
  for (;;) {
    {
      const std::scoped_lock lock(process_mutex_);
      if (reaped_ || os::child_has_ended(pid_)) {
        reaped_ = true;
        return;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      warn("[local-worker] worker process did not exit within 2 s; leaving it for the OS to reap");
      return;
    }
    std::this_thread::sleep_for(kExitPoll);
  }
}

WorkerResult<std::monostate> WorkerSession::send_request(const Json& request) {
  const std::scoped_lock lock(stdin_mutex_);
  if (const int error = os::write_to_pipe(input_.get(), request.dump()); error != 0) {
    return LocalWorkerError::protocol(os_error_text(error));
  }
  if (const int error = os::write_to_pipe(input_.get(), "\n"); error != 0) {
    return LocalWorkerError::protocol("worker stdin write failed: " + os_error_text(error));
  }
  return std::monostate{};
}

WorkerResult<std::string> WorkerSession::receive_line(std::chrono::steady_clock::duration left,
                                                      std::string_view waiting_for) {
  const std::scoped_lock lock(output_mutex_);
  std::optional<std::chrono::steady_clock::time_point> deadline;
  const auto now = std::chrono::steady_clock::now();
  if (left < std::chrono::steady_clock::time_point::max() - now) deadline = now + left;
  bool timed_out = false;
  auto message = output_->receive(deadline, timed_out);
  if (timed_out)
    return LocalWorkerError{LocalWorkerError::Kind::kTimeout, std::string(waiting_for)};
  if (!message) return LocalWorkerError::protocol("worker stdout closed");
  if (auto* line = std::get_if<std::string>(&*message)) return std::move(*line);
  return std::get<LocalWorkerError>(std::move(*message));
}

WorkerResult<std::string> new_request_id() {
  std::string id;
  if (const int error = random_uuid_v4(id); error != 0) {
    return LocalWorkerError::protocol(os_error_text(error));
  }
  return id;
}

WorkerResult<Json> run_worker_request(WorkerSession& session, const WorkerExchange& exchange) {
  const std::scoped_lock request_lock(session.request_lock());
  auto id = new_request_id();
  if (auto* error = std::get_if<LocalWorkerError>(&id)) return std::move(*error);
  Json request = exchange.request;
  request["id"] = std::get<std::string>(id);
  const auto deadline = std::chrono::steady_clock::now() + exchange.deadline;
  if (auto sent = session.send_request(request);
      auto* error = std::get_if<LocalWorkerError>(&sent)) {
    return std::move(*error);
  }
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      return LocalWorkerError{LocalWorkerError::Kind::kTimeout, exchange.waiting_for};
    }
    auto line = session.receive_line(left, exchange.waiting_for);
    if (auto* error = std::get_if<LocalWorkerError>(&line)) return std::move(*error);
    Json answer;
    try {
      answer = Json::parse(std::get<std::string>(line));
    } catch (const nlohmann::json::parse_error& error) {
      return LocalWorkerError::protocol("invalid worker response: " + json_error_message(error));
    }
    const auto answer_id = answer.is_object() ? answer.find("id") : answer.end();
    if (!answer.is_object() || answer_id == answer.end() || !answer_id->is_string() ||
        answer_id->get<std::string>() != request["id"].get<std::string>()) {
      continue;
    }
    const auto type = answer.find("type");
    const std::string kind =
        type != answer.end() && type->is_string() ? type->get<std::string>() : std::string();
    if (kind == "progress") {
      auto progress = read_progress(answer);
      if (auto* error = std::get_if<LocalWorkerError>(&progress)) return std::move(*error);
      const auto& read = std::get<WorkerProgress>(progress);
      if (read.fraction &&
          !(std::isfinite(*read.fraction) && *read.fraction >= 0.0 && *read.fraction <= 1.0)) {
        return LocalWorkerError::protocol("worker returned an invalid progress fraction");
      }
      if (exchange.on_progress) exchange.on_progress(read);
      continue;
    }
    if (kind == "error") {
      const auto message = answer.find("message");
      return LocalWorkerError{LocalWorkerError::Kind::kWorker,
                              message != answer.end() && message->is_string()
                                  ? message->get<std::string>()
                                  : std::string("unknown worker error")};
    }
    if (!kind.empty() && kind == exchange.final_type) return exchange.read_final(answer);
    return LocalWorkerError::protocol("unknown worker response type");
  }
}

}  // namespace lq::speech

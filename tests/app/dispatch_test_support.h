// Test doubles for driving a CommandRouter: a responder that records every answer (so a second
// answer shows up as a fault), a channel that records its messages, and a runner that gives each
// task a thread of its own, like the shell's pool does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "commands/command_dispatch.h"

namespace lq::test_support {

using Answer = std::variant<Json, std::string>;  // a result, or an error text

inline Answer result(Json value) {
  return Answer(std::in_place_index<0>, std::move(value));
}
inline Answer error(std::string text) {
  return Answer(std::in_place_index<1>, std::move(text));
}

class RecordingResponder : public Responder {
 public:
  void resolve(Json value) override { record(result(std::move(value))); }
  void reject(std::string text) override { record(error(std::move(text))); }

  std::vector<Answer> answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  // The first answer, waiting for it up to the timeout; none when it did not come.
  std::optional<Answer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !answers_.empty(); })) return std::nullopt;
    return answers_.front();
  }

 private:
  void record(Answer answer) {
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
    }
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Answer> answers_;
};

class RecordingChannel : public Channel {
 public:
  void send(Json message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  std::vector<Json> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Json> messages_;
};

class ThreadRunner : public TaskRunner {
 public:
  ~ThreadRunner() override {
    for (auto& thread : threads_) thread.join();
  }
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(task));
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// Holds the tasks until a run, so a test can see that nothing is answered before the pool runs,
// and can run them in the order posted or newest first (a pool whose later thread wins the race).
class ManualRunner final : public TaskRunner {
 public:
  void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
  std::size_t pending() const { return tasks_.size(); }
  void run_all() {
    for (auto& task : take()) task();
  }
  void run_all_newest_first() {
    auto tasks = take();
    for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) (*task)();
  }

 private:
  std::vector<std::function<void()>> take() {
    auto tasks = std::move(tasks_);
    tasks_.clear();
    return tasks;
  }

  std::vector<std::function<void()>> tasks_;
};

inline Invocation invocation(std::string command, Json args,
                             const std::shared_ptr<RecordingResponder>& responder,
                             std::string label = "main") {
  Invocation call;
  call.command = std::move(command);
  call.args = std::move(args);
  call.window_label = std::move(label);
  call.responder = responder;
  return call;
}

}  // namespace lq::test_support

// The desktop application's side of the editor bridge, played by a thread of the test: it keeps
// "app-presence.json" and "editor-presence.json" fresh, claims each published request by renaming
// it away, and answers through a result file written under a temporary name and renamed into
// place, as the application does. It wakes when a file arrives in the bridge folder (and every
// 20 ms besides), so a request is taken at once. What it answers is up to the test.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"

namespace lq::test {

class FakeApplication {
 public:
  using Json = nlohmann::json;
  // The result to write for a claimed request, or none to take it and never answer. "requestId"
  // is filled in from the request unless the answer carries its own.
  using Responder = std::function<std::optional<Json>(const Json& request)>;

  struct Claimed {
    std::string key;   // "_app" or the project id of the file name
    std::string text;  // the request file's bytes
    Json request;
  };

  explicit FakeApplication(std::filesystem::path data_dir);
  ~FakeApplication();
  FakeApplication(const FakeApplication&) = delete;
  FakeApplication& operator=(const FakeApplication&) = delete;

  // Whether the application runs (its presence is kept fresh) and which project its editor shows.
  void set_running(bool running);
  void set_open_project(std::optional<std::string> project_id);
  // The application process its presence records name from their next write; none names none, as
  // an older application wrote them.
  void set_process(std::optional<os::ProcessIdentity> process);
  // While false, published requests are left where they are.
  void set_claiming(bool claiming);
  // While true, as a stopped application, it neither claims requests nor rewrites its presence
  // records, which go stale where they are.
  void set_frozen(bool frozen);
  void set_responder(Responder responder);
  // Run once each answer is in place, with its request, as an application that crashes right after
  // answering.
  void set_after_answer(std::function<void(const Json& request)> after_answer);

  std::vector<Claimed> claimed() const;
  // The next claimed request after the `seen` ones, waiting up to the time-out.
  std::optional<Claimed> wait_for_claim(
      std::size_t seen, std::chrono::milliseconds timeout = std::chrono::seconds(5));

  std::filesystem::path folder() const { return folder_; }
  // The bridge folder's file names, sorted, read while no presence record of the fake is being
  // rewritten (that write passes through a temporary name).
  std::vector<std::string> file_names() const;

  // {"ok": true, "data": data} (without "data" when it is null).
  static Json ok(Json data = nullptr);
  // A claimed request without the envelope every request carries (its id, the format version and
  // the sender's times and session), as the application's command reads it.
  static Json without_envelope(Json request);

 private:
  void run();
  void write_presence();
  Json presence_record() const;  // with the mutex held
  void serve(const std::string& key);

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::condition_variable claimed_changed_;
  bool running_ = false;
  std::optional<std::string> open_project_;
  std::optional<os::ProcessIdentity> process_;
  bool claiming_ = true;
  bool frozen_ = false;
  Responder responder_;
  std::function<void(const Json&)> after_answer_;
  std::vector<Claimed> claimed_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A program that sleeps until it is killed, standing for the application's process, which the
// fake's presence records can name.
class SleepingProcess {
 public:
  SleepingProcess();
  ~SleepingProcess();
  SleepingProcess(const SleepingProcess&) = delete;
  SleepingProcess& operator=(const SleepingProcess&) = delete;

  std::optional<os::ProcessIdentity> identity() const;
  // Killed but not reaped: its id stays taken, as an ended application's may until its parent
  // looks.
  void kill() const;
  // Held still (SIGSTOP) and let go again (SIGCONT), as a frozen application.
  void stop() const;
  void resume() const;

 private:
  os::JobChild child_;
};

}  // namespace lq::test

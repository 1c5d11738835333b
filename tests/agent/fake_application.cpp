#include "fake_application.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "os/folder_watch.h"

namespace lq::test {

namespace fs = std::filesystem;

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Written under a temporary name, then moved over the target, as the application writes.
void write_file_atomically(const fs::path& path, const std::string& text) {
  const fs::path part = path.string() + ".part";
  std::ofstream(part, std::ios::binary) << text;
  std::error_code ec;
  fs::rename(part, path, ec);
}

}  // namespace

FakeApplication::FakeApplication(fs::path data_dir)
    : folder_(std::move(data_dir) / "visual-agent") {
  fs::create_directories(folder_);
  responder_ = [](const Json&) -> std::optional<Json> { return ok(); };
  thread_ = std::thread([this] { run(); });
}

FakeApplication::~FakeApplication() {
  stop_ = true;
  thread_.join();
}

FakeApplication::Json FakeApplication::without_envelope(Json request) {
  for (const char* key : {"requestId", "version", "sentAtMs", "expiresAtMs", "senderSession"}) {
    request.erase(key);
  }
  return request;
}

FakeApplication::Json FakeApplication::ok(Json data) {
  Json result{{"ok", true}};
  if (!data.is_null()) result["data"] = std::move(data);
  return result;
}

void FakeApplication::set_running(bool running) {
  const std::lock_guard lock(mutex_);
  running_ = running;
  std::error_code ec;
  if (running) {
    write_file_atomically(folder_ / "app-presence.json", presence_record().dump());
  } else {
    fs::remove(folder_ / "app-presence.json", ec);
  }
}

void FakeApplication::set_process(std::optional<os::ProcessIdentity> process) {
  const std::lock_guard lock(mutex_);
  process_ = process;
}

FakeApplication::Json FakeApplication::presence_record() const {
  Json record{{"lastSeenMs", now_ms()}};
  if (process_) {
    record["processId"] = process_->id;
    record["processStart"] = process_->start;
    record["processSpace"] = process_->id_space;
  }
  return record;
}

void FakeApplication::set_open_project(std::optional<std::string> project_id) {
  const std::lock_guard lock(mutex_);
  open_project_ = std::move(project_id);
  std::error_code ec;
  if (open_project_) {
    Json record = presence_record();
    record["projectId"] = *open_project_;
    write_file_atomically(folder_ / "editor-presence.json", record.dump());
  } else {
    fs::remove(folder_ / "editor-presence.json", ec);
  }
}

void FakeApplication::set_claiming(bool claiming) {
  const std::lock_guard lock(mutex_);
  claiming_ = claiming;
}

void FakeApplication::set_frozen(bool frozen) {
  const std::lock_guard lock(mutex_);
  frozen_ = frozen;
}

void FakeApplication::set_responder(Responder responder) {
  const std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void FakeApplication::set_after_answer(std::function<void(const Json&)> after_answer) {
  const std::lock_guard lock(mutex_);
  after_answer_ = std::move(after_answer);
}

std::vector<FakeApplication::Claimed> FakeApplication::claimed() const {
  const std::lock_guard lock(mutex_);
  return claimed_;
}

std::vector<std::string> FakeApplication::file_names() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<FakeApplication::Claimed> FakeApplication::wait_for_claim(
    std::size_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!claimed_changed_.wait_for(lock, timeout, [&] { return claimed_.size() > seen; })) {
    return std::nullopt;
  }
  return claimed_[seen];
}

void FakeApplication::write_presence() {
  const std::lock_guard lock(mutex_);
  if (frozen_) return;
  if (running_) {
    write_file_atomically(folder_ / "app-presence.json", presence_record().dump());
  }
  if (open_project_) {
    Json record = presence_record();
    record["projectId"] = *open_project_;
    write_file_atomically(folder_ / "editor-presence.json", record.dump());
  }
}

void FakeApplication::serve(const std::string& key) {
  const fs::path published = folder_ / (key + ".agent-request.json");
  const fs::path claimed = published.string() + ".fake.processing";
  std::error_code ec;
  fs::rename(published, claimed, ec);
  if (ec) return;  // nothing published, or withdrawn first
  std::ostringstream text;
  text << std::ifstream(claimed, std::ios::binary).rdbuf();
  fs::remove(claimed, ec);
  Json request = Json::parse(text.str(), nullptr, false);

  Responder responder;
  std::function<void(const Json&)> after_answer;
  {
    const std::lock_guard lock(mutex_);
    claimed_.push_back({key, text.str(), request});
    responder = responder_;
    after_answer = after_answer_;
  }
  claimed_changed_.notify_all();
  std::optional<Json> result = responder(request);
  if (!result || !request.is_object() || !request["requestId"].is_string()) return;
  const std::string id = request["requestId"];
  if (!result->contains("requestId")) (*result)["requestId"] = id;
  write_file_atomically(folder_ / (key + "." + id + ".agent-result.json"), result->dump());
  if (after_answer) after_answer(request);
}

void FakeApplication::run() {
  auto last_presence = std::chrono::steady_clock::now();
  os::FolderWatch arrivals(folder_);
  while (!stop_) {
    if (std::chrono::steady_clock::now() - last_presence > std::chrono::seconds(1)) {
      write_presence();
      last_presence = std::chrono::steady_clock::now();
    }
    std::vector<std::string> keys;
    {
      const std::lock_guard lock(mutex_);
      if (claiming_ && !frozen_) {
        if (running_) keys.push_back("_app");
        if (open_project_) keys.push_back(*open_project_);
      }
    }
    for (const std::string& key : keys) serve(key);
    arrivals.wait(std::chrono::milliseconds(20));
  }
}

SleepingProcess::SleepingProcess() : child_(os::start_job_program("/bin/sleep", {"120"})) {}

SleepingProcess::~SleepingProcess() {
  os::kill_process(child_.pid);
  os::reap_child(child_.pid);
}

std::optional<os::ProcessIdentity> SleepingProcess::identity() const {
  return os::process_identity(static_cast<std::uint32_t>(child_.pid));
}

void SleepingProcess::kill() const {
  os::kill_process(child_.pid);
}

void SleepingProcess::stop() const {
  ::kill(static_cast<pid_t>(child_.pid), SIGSTOP);
}

void SleepingProcess::resume() const {
  ::kill(static_cast<pid_t>(child_.pid), SIGCONT);
}

}  // namespace lq::test

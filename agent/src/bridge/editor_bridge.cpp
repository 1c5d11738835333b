#include "bridge/editor_bridge.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "common/helpers.h"
#include "file_io.h"
#include "os/files.h"
#include "os/folder_watch.h"
#include "os/process.h"
#include "os_error.h"
#include "project/project_files.h"
#include "text/unicode_text.h"
#include "wall_clock.h"

namespace lq::agent {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPublishAttempts = 25;
constexpr milliseconds kPublishRetryWait{200};
constexpr milliseconds kResultPollWait{150};
constexpr milliseconds kPresencePollWait{250};
constexpr std::chrono::seconds kEditorWait{20};
// How long the application's presence may stay away while a request waits before the application
// counts as gone: a page reload lapses it for a moment, and a crash leaves a record that goes
// stale.
constexpr std::chrono::seconds kAppGoneAfter{10};

// Project id -> the revision the editor last gave for it. Lives as long as the process.
class RevisionCache {
 public:
  std::optional<std::string> find(const std::string& project_id) {
    const std::lock_guard lock(mutex_);
    const auto it = revisions_.find(project_id);
    if (it == revisions_.end()) return std::nullopt;
    return it->second;
  }
  void store(const std::string& project_id, std::string revision) {
    const std::lock_guard lock(mutex_);
    revisions_[project_id] = std::move(revision);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> revisions_;
};

RevisionCache& revision_cache() {
  static RevisionCache cache;
  return cache;
}

// The lease file name of the client session this process serves, carried in every request so the
// application can tell a request whose sender has gone. Set and read on the main thread only.
std::optional<std::string>& sender_session() {
  static std::optional<std::string> session;
  return session;
}

// Set while a request of ours waits under the published name; a termination signal then only
// marks it, so the wait loop can take the request back before the process ends.
std::atomic<bool> request_published{false};
volatile std::sig_atomic_t pending_signal = 0;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void withdraw_then_end(int signal_number) {
  if (!request_published.load()) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  pending_signal = signal_number;
}

// Every file of the bridge folder is read whole, so each has a cap: a presence record is one small
// object, a result at most what the editor sends back (a project's transcript, say).
constexpr std::size_t kMaxPresenceBytes = 64u << 10;
constexpr std::size_t kMaxMessageBytes = 32u << 20;

// A bridge file's bytes: a regular file of this user's within the cap, never through a link or
// waiting on a FIFO.
std::optional<std::string> read_bridge_file(const fs::path& path, std::size_t max_bytes) {
  FileRead file = os::read_regular_file(path, max_bytes, os::Links::no_follow, os::Owner::self);
  if (!file.ok()) return std::nullopt;
  return std::move(file.bytes);
}

// A record of the bridge folder, fresh or not.
std::optional<Json> read_record(std::string_view file) {
  const auto data = app_data_dir();
  if (!data) return std::nullopt;
  const fs::path folder = data.value() / kBridgeFolder;
  // A record in another user's folder could have been put there by that user.
  const os::FileFacts facts = os::file_facts(folder, os::Links::no_follow);
  if (!facts.ok() || !facts.directory || !facts.own) return std::nullopt;
  const auto bytes = read_bridge_file(folder / file, kMaxPresenceBytes);
  if (!bytes) return std::nullopt;
  return read_json(*bytes);
}

// A fresh record, whether or not the process it names still runs.
std::optional<Json> read_fresh_record(std::string_view file) {
  auto record = read_record(file);
  if (!record || !presence_is_fresh(*record, now_unix_ms())) return std::nullopt;
  return record;
}

std::optional<Json> read_presence(std::string_view file) {
  auto record = read_fresh_record(file);
  // A killed application leaves a record that looks fresh for up to 10 s more.
  if (record && application_has_ended(named_process(*record))) return std::nullopt;
  return record;
}

bool still_runs(const std::optional<os::ProcessIdentity>& process) {
  return process && os::process_state(*process) == os::ProcessState::running;
}

// The request file under a private name when it still held this request (it was never taken); the
// mended order (rename first, then look) means the application can no longer claim it while it is
// being read, and a request someone else published under the name is put back, not deleted.
std::string_view withdraw_request(const fs::path& published, const fs::path& withdrawn,
                                  std::string_view request_id) {
  if (os::rename_file(published, withdrawn) != 0) return kRequestNotAnswered;
  const auto bytes = read_bridge_file(withdrawn, kMaxMessageBytes);
  const bool ours = bytes && [&] {
    const auto message = decode_bridge_message(*bytes);
    return message && result_matches_request(request_id, message.value());
  }();
  if (ours) {
    os::remove_file(withdrawn);
    return kRequestNotTaken;
  }
  // Ours was taken and another request waits under the name: give it back. A link never replaces
  // a request published meanwhile; then the other one stays under the private name.
  if (const int error = os::link_file(withdrawn, published); error == 0) {
    os::remove_file(withdrawn);
  } else {
    std::cerr << "[editor-bridge] could not put back a request under " << published.string() << ": "
              << os_error_text(error) << "; it stays as " << withdrawn.string() << "\n";
  }
  return kRequestNotAnswered;
}

Result<Json> bridge_request(std::string_view key, std::optional<std::string_view> project_id,
                            Json command, std::uint64_t deadline_seconds) {
  const std::string request_id = make_request_id();
  Json request{{"requestId", request_id}, {"version", 1}};
  if (project_id) request["projectId"] = std::string(*project_id);
  // When it was sent and when its sender stops waiting: the application drops a request it finds
  // later, so nothing left behind by a killed tool server is carried out at its next start.
  const std::uint64_t sent_ms = now_unix_ms();
  request["sentAtMs"] = sent_ms;
  request["expiresAtMs"] = sent_ms + deadline_seconds * 1000;
  if (sender_session()) request["senderSession"] = *sender_session();
  if (!command.is_object()) return Failure{std::string(kInvalidEditorCommand)};
  for (auto& [name, value] : command.items()) request[name] = std::move(value);

  const auto private_folder = private_bridge_folder();
  if (!private_folder) return Failure{private_folder.error()};
  const fs::path& folder = private_folder.value();

  const fs::path published = folder / bridge_request_name(key);
  const fs::path staging = folder / bridge_request_part_name(key, request_id);
  const fs::path result_path = folder / bridge_result_name(key, request_id);

  // Watching starts before the request is out, so an answer that comes at once still wakes us.
  // The application never answers a request longer than it reads, so none is published.
  const std::string text = write_json(request);
  if (text.size() > kMaxRequestBytes) return Failure{std::string(kRequestTooLarge)};
  os::FolderWatch arrivals(folder);
  if (const int error = write_file_with(staging, kNewFile, text); error != 0) {
    os::remove_file(staging);
    return Failure{os_error_text(error)};
  }
  int link_error = EEXIST;
  for (int attempt = 0; attempt < kPublishAttempts; ++attempt) {
    link_error = os::link_file(staging, published);
    if (link_error != EEXIST) break;
    std::this_thread::sleep_for(kPublishRetryWait);
  }
  os::remove_file(staging);
  if (link_error == EEXIST) return Failure{std::string(kEditorBusy)};
  if (link_error != 0) return Failure{os_error_text(link_error)};
  request_published.store(true);
  struct Unpublished {
    ~Unpublished() { request_published.store(false); }
  } unpublished;
  const auto taker = present_application();

  const auto deadline = Clock::now() + std::chrono::seconds(deadline_seconds);
  // Waiting out the whole deadline for an application that has gone held the assistant, and every
  // call after it, for up to minutes, and then told it the application might still be working.
  Clock::time_point last_seen = Clock::now();
  enum class Silence { none, closed, not_responding } silence = Silence::none;
  while (Clock::now() < deadline && pending_signal == 0) {
    // The poll interval stays as the fallback where the folder cannot be watched.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    arrivals.wait(std::clamp(left, milliseconds(0), kResultPollWait));
    // A result another user wrote under the name is no answer of the application's.
    const FileRead file =
        os::read_regular_file(result_path, kMaxMessageBytes, os::Links::no_follow, os::Owner::self);
    if (file.failed == FileRead::Step::too_large) {
      // The name carries this request's id, so the file is this request's answer.
      os::remove_file(result_path);
      return Failure{std::string(kAnswerTooLarge)};
    }
    if (!file.ok()) {
      // Once that process has ended nothing will answer; a live one keeps the whole deadline.
      if (application_has_ended(taker)) {
        silence = Silence::closed;
        break;
      }
      if (app_is_running() || editor_project_id()) {
        last_seen = Clock::now();
      } else if (Clock::now() - last_seen >= kAppGoneAfter) {
        // A frozen application keeps no presence either, but it has not closed: telling the
        // assistant it had sent the user to open an application already open.
        silence = still_runs(taker) ? Silence::not_responding : Silence::closed;
        break;
      }
      continue;
    }
    auto result = decode_bridge_message(file.bytes);
    if (!result || !result.value().is_object() ||
        !result_matches_request(request_id, result.value())) {
      continue;
    }
    os::remove_file(result_path);
    Json answer = std::move(result).value();
    const Json& ok = json_member(answer, "ok");
    if (ok.is_boolean() && ok.get<bool>()) return answer;
    const Json& message = json_member(answer, "message");
    if (message.is_string()) return Failure{message.get<std::string>()};
    return Failure{std::string(kEditorRefused)};
  }
  // The tool server's own private name for a request it takes back.
  const fs::path withdrawn =
      folder / (std::string(key) + "." + request_id + ".agent-request.json.withdrawn");
  const std::string_view outcome = withdraw_request(published, withdrawn, request_id);
  if (const int signal_number = pending_signal; signal_number != 0) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
  const bool taken = outcome != kRequestNotTaken;
  if (silence == Silence::closed) {
    return Failure{std::string(taken ? kAppClosedBeforeAnswering : kAppClosedBeforeTaking)};
  }
  if (silence == Silence::not_responding) {
    return Failure{
        std::string(taken ? kAppNotRespondingBeforeAnswering : kAppNotRespondingBeforeTaking)};
  }
  return Failure{std::string(outcome)};
}

std::string foreign_folder_text(const fs::path& folder) {
  return "The bridge folder " + folder.string() +
         " belongs to another user, so the tool server will not use it. Ask the user to remove it "
         "and restart Lumenquill.";
}

// The refusal when the bridge folder is there but another user's; none when it is this user's or
// missing (nothing is made by asking).
std::optional<std::string> foreign_bridge_refusal() {
  const auto data = app_data_dir();
  if (!data) return std::nullopt;
  const fs::path folder = data.value() / kBridgeFolder;
  const os::FileFacts facts = os::file_facts(folder, os::Links::no_follow);
  if (!facts.ok() || facts.own) return std::nullopt;
  return foreign_folder_text(folder);
}

}  // namespace

std::optional<os::ProcessIdentity> named_process(const Json& record) {
  const Json& id = json_member(record, kPresenceProcessId);
  const Json& start = json_member(record, kPresenceProcessStart);
  const Json& space = json_member(record, kPresenceProcessSpace);
  if (!id.is_number_unsigned() || !start.is_number_unsigned() || !space.is_number_unsigned()) {
    return std::nullopt;
  }
  const auto pid = id.get<std::uint64_t>();
  if (pid > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return os::ProcessIdentity{.id = static_cast<std::uint32_t>(pid),
                             .start = start.get<std::uint64_t>(),
                             .id_space = space.get<std::uint64_t>()};
}

std::optional<os::ProcessIdentity> present_application() {
  for (const std::string_view file : {kAppPresenceFile, kEditorPresenceFile}) {
    if (const auto record = read_fresh_record(file)) {
      if (auto process = named_process(*record)) return process;
    }
  }
  return std::nullopt;
}

bool app_is_unresponsive() {
  const auto record = read_record(kAppPresenceFile);
  return record && !presence_is_fresh(*record, now_unix_ms()) && still_runs(named_process(*record));
}

bool application_has_ended(const std::optional<os::ProcessIdentity>& application) {
  return application && os::process_state(*application) == os::ProcessState::ended;
}

void set_request_sender_session(std::optional<std::string> lease_name) {
  sender_session() = std::move(lease_name);
}

void withdraw_requests_on_signal() {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    std::signal(signal_number, withdraw_then_end);
  }
}

Result<fs::path> private_bridge_folder() {
  const auto data = app_data_dir();
  if (!data) return Failure{data.error()};
  fs::path folder = data.value() / kBridgeFolder;
  if (const int error = os::make_private_folder(folder); error == EPERM) {
    return Failure{foreign_folder_text(folder)};
  } else if (error != 0) {
    return Failure{os_error_text(error)};
  }
  return folder;
}

std::string make_request_id() {
  const std::uint64_t ms = now_unix_ms();
  const auto pid = os::own_process_id();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  return std::to_string(ms) + "-" + std::to_string(pid) + "-" + std::to_string(nanos);
}

bool presence_is_fresh(const Json& record, std::uint64_t now_ms) {
  const Json& seen = json_member(record, "lastSeenMs");
  if (!seen.is_number_unsigned()) return false;
  const auto last_seen = seen.get<std::uint64_t>();
  return now_ms <= last_seen || now_ms - last_seen <= kPresenceFreshMs;
}

bool app_is_running() {
  return read_presence(kAppPresenceFile).has_value();
}

std::optional<std::string> editor_project_id() {
  const auto record = read_presence(kEditorPresenceFile);
  if (!record) return std::nullopt;
  const Json& project = json_member(*record, "projectId");
  if (!project.is_string()) return std::nullopt;
  return project.get<std::string>();
}

EditorWait wait_for_editor_project(std::string_view project_id) {
  const auto deadline = Clock::now() + kEditorWait;
  // An application that crashed opening the project never shows it.
  const auto application = present_application();
  while (Clock::now() < deadline) {
    if (editor_project_id() == project_id) return EditorWait::shown;
    if (application_has_ended(application)) return EditorWait::application_closed;
    std::this_thread::sleep_for(kPresencePollWait);
  }
  return EditorWait::still_loading;
}

std::optional<std::string> wait_for_opened_project(std::string_view project_id,
                                                   std::string_view still_loading) {
  switch (wait_for_editor_project(project_id)) {
    case EditorWait::shown:
      return std::nullopt;
    case EditorWait::still_loading:
      return std::string(still_loading);
    case EditorWait::application_closed:
      break;
  }
  return std::string(kAppClosedWhileOpening);
}

std::optional<std::string> require_open_project(std::string_view project_id) {
  if (editor_project_id() == project_id) return std::nullopt;
  // A frozen editor no longer names its project, though it may well be open there.
  if (app_is_unresponsive()) return std::string(kAppNotResponding);
  std::string name(project_id);
  if (const auto project = load_project(project_id)) {
    const Json& saved = json_member(project.value(), "name");
    if (saved.is_string()) name = saved.get<std::string>();
  }
  return "Open the project \"" + echoed(name) +
         "\" in Lumenquill first. This tool works through the open editor, and the project is not "
         "open there.";
}

Result<Json> send_app_request(Json command, std::uint64_t deadline_seconds) {
  if (auto refusal = foreign_bridge_refusal()) return Failure{std::move(*refusal)};
  if (!app_is_running()) {
    return Failure{std::string(app_is_unresponsive() ? kAppNotResponding : kAppNotRunning)};
  }
  return bridge_request(kAppRequestKey, std::nullopt, std::move(command), deadline_seconds);
}

Result<Json> send_editor_command(std::string_view project_id, Json command,
                                 std::uint64_t deadline_seconds) {
  if (auto refusal = foreign_bridge_refusal()) return Failure{std::move(*refusal)};
  if (auto refusal = require_open_project(project_id)) return Failure{std::move(*refusal)};
  const std::string id(project_id);
  if (auto revision = revision_cache().find(id); revision && command.is_object()) {
    command["basedOnRevision"] = std::move(*revision);
  }
  auto result = bridge_request(id, id, std::move(command), deadline_seconds);
  if (!result) return result;
  const Json& revision = json_member(result.value(), "revision");
  if (revision.is_string()) revision_cache().store(id, revision.get<std::string>());
  return result;
}

Result<Json> decode_bridge_message(std::string_view bytes) {
  return parse_json_text(bytes);
}

bool result_matches_request(std::string_view request_id, const Json& message) {
  const Json& id = json_member(message, "requestId");
  return id.is_string() && id.get_ref<const std::string&>() == request_id;
}

}  // namespace lq::agent

#include "server/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "contract/data_folder.h"
#include "file_io.h"
#include "os/files.h"
#include "os/process.h"
#include "os_error.h"
#include "text/unicode_text.h"
#include "wall_clock.h"

namespace lq::agent {

const std::string_view kPauseText =
    "The user took over Lumenquill. Stop now: make no more Lumenquill tool calls this turn. Tell "
    "the user you are paused and wait until they say to continue (they press Resume AI in "
    "Lumenquill's activity snackbar first). Nothing from this refused call was done. A previously "
    "accepted step may have finished during takeover; check its result before repeating it.";

namespace {

constexpr auto kHeartbeatPeriod = std::chrono::seconds(2);
constexpr std::uint64_t kTurnActivityMs = 600'000;
constexpr std::size_t kMaxTurns = 64;
constexpr std::size_t kClientNameChars = 80;
constexpr std::size_t kClientVersionChars = 40;
constexpr std::size_t kToolNameChars = 80;
constexpr std::size_t kMaxTextChars = 1024;
// The pause file is one small object; a bigger one is not read, and pauses as any entry does.
constexpr std::size_t kMaxPauseBytes = 64u << 10;

// Tools that start on other footage or another project, so the old folder and file no longer hold.
constexpr std::string_view kFootageResetTools[] = {"open_project", "import_folder",
                                                   "create_edit_project", "create_talking_project"};

std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            const std::string& text) {
  os::OpenedFile file = os::open_file(path, os::write_new(0644));
  if (file.error != 0) return os_error_text(file.error);
  if (const int error = lq::write_all(file.fd.get(), text)) return os_error_text(error);
  if (const int error = file.fd.close()) return os_error_text(error);
  return std::nullopt;
}

std::uint64_t unix_nanos() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

// The first file named by the call: "file", else the first usable element of "files".
std::optional<std::string> named_file(const Json& arguments) {
  if (auto file = bounded_text(json_member(arguments, "file"))) return file;
  const Json& files = json_member(arguments, "files");
  if (!files.is_array()) return std::nullopt;
  for (const Json& element : files) {
    if (auto file = bounded_text(element)) return file;
  }
  return std::nullopt;
}

}  // namespace

Json session_lease_json(const SessionLease& lease, std::uint64_t now_ms) {
  Json out{{"busy", lease.busy}, {"clientName", lease.client_name}, {"lastSeenMs", now_ms}};
  std::optional<std::uint64_t> active_until;
  for (const auto& [id, until] : lease.turns) {
    if (until && (!active_until || *until > *active_until)) active_until = until;
  }
  if (active_until) out["turnActiveUntilMs"] = *active_until;
  if (lease.client_version && !lease.client_version->empty()) {
    out["clientVersion"] = *lease.client_version;
  }
  if (lease.tool) out["tool"] = *lease.tool;
  if (lease.last_call_ms) out["lastCallMs"] = *lease.last_call_ms;
  if (lease.skip_grace) out["skipGrace"] = true;
  if (lease.folder) {
    out["folder"] = *lease.folder;
    if (lease.file) out["file"] = *lease.file;
  }
  return out;
}

std::optional<std::string> write_session_lease(const std::filesystem::path& path,
                                               const SessionLease& lease) {
  std::filesystem::path part = path;
  part += ".part";
  if (auto error = write_whole_file(part, write_json(session_lease_json(lease, now_unix_ms())))) {
    return error;
  }
  if (const int error = os::rename_file(part, path)) return os_error_text(error);
  return std::nullopt;
}

std::optional<std::string> bounded_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string_view text = trim_white_space(value.get_ref<const std::string&>());
  const std::size_t chars = char_count(text);
  if (chars == 0 || chars > kMaxTextChars) return std::nullopt;
  return std::string(text);
}

bool is_paused() {
  const auto folder = app_data_dir();
  if (!folder) return false;
  const auto path = folder.value() / kBridgeFolder / kPauseFile;
  std::error_code ec;
  // Any entry of that name counts, whatever it holds,
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found) return false;
  // unless it names the application process that took over and that process has ended: a crash
  // leaves the file behind, and until the next start removed it every call was refused.
  const FileRead file =
      os::read_regular_file(path, kMaxPauseBytes, os::Links::no_follow, os::Owner::self);
  if (!file.ok()) return true;
  const auto record = read_json(file.bytes);
  return !record || !application_has_ended(named_process(*record));
}

std::unique_ptr<AssistantSession> AssistantSession::open(const Json& message) {
  if (json_member(message, "method") != "initialize") return nullptr;
  const Json& client = json_member(json_member(message, "params"), "clientInfo");
  if (!client.is_object()) return nullptr;
  const Json& name = json_member(client, "name");
  if (!name.is_string() || name == kSelfCheckClient) return nullptr;
  const auto folder = app_data_dir();
  if (!folder) return nullptr;

  SessionLease record;
  record.client_name = truncate_chars(name.get_ref<const std::string&>(), kClientNameChars);
  if (const Json& version = json_member(client, "version"); version.is_string()) {
    record.client_version =
        truncate_chars(version.get_ref<const std::string&>(), kClientVersionChars);
  }
  auto path = folder.value() / kSessionsFolder /
              (std::to_string(os::own_process_id()) + "-" + std::to_string(unix_nanos()) + ".json");
  return std::unique_ptr<AssistantSession>(
      new AssistantSession(std::move(path), std::move(record)));
}

AssistantSession::AssistantSession(std::filesystem::path path, SessionLease record)
    : path_(std::move(path)), shared_(std::make_shared<Shared>()) {
  shared_->record = std::move(record);
  set_request_sender_session(path_.filename().string());
  {
    std::lock_guard lock(shared_->mutex);
    write_locked();
  }
  try {
    heartbeat_ = std::thread(heartbeat, shared_, path_);
  } catch (const std::system_error& e) {
    // Without a heartbeat the application would soon take the assistant for gone.
    std::fprintf(stderr, "[agent-sessions] could not start the heartbeat: %s\n", e.what());
    std::abort();
  }
}

AssistantSession::~AssistantSession() {
  set_request_sender_session(std::nullopt);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->wake.notify_all();
  heartbeat_.join();
  // Only after the heartbeat has ended, so no write can bring the lease back.
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

void AssistantSession::write_locked() {
  // A failed write (no "agent-sessions" folder yet, a full disk) is retried by the next one.
  (void)write_session_lease(path_, shared_->record);
}

void AssistantSession::heartbeat(std::shared_ptr<Shared> shared, std::filesystem::path path) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    const auto deadline = std::chrono::steady_clock::now() + kHeartbeatPeriod;
    if (shared->wake.wait_until(lock, deadline, [&] { return shared->stop; })) return;
    (void)write_session_lease(path, shared->record);
  }
}

void AssistantSession::start_tool_call(std::string_view tool, const Json& arguments) {
  std::lock_guard lock(shared_->mutex);
  SessionLease& record = shared_->record;
  if (std::find(std::begin(kFootageResetTools), std::end(kFootageResetTools), tool) !=
      std::end(kFootageResetTools)) {
    record.folder.reset();
    record.file.reset();
  } else if (auto folder = bounded_text(json_member(arguments, "folder"))) {
    auto file = named_file(arguments);
    if (folder == record.folder) {
      if (file) record.file = std::move(file);
    } else {
      record.folder = std::move(folder);
      record.file = std::move(file);
    }
  }
  record.busy = true;
  record.tool = truncate_chars(tool, kToolNameChars);
  record.last_call_ms = now_unix_ms();
  record.skip_grace = false;
  write_locked();
}

void AssistantSession::end_tool_call() {
  std::lock_guard lock(shared_->mutex);
  SessionLease& record = shared_->record;
  record.busy = false;
  record.last_call_ms = now_unix_ms();
  record.skip_grace = false;
  write_locked();
}

void AssistantSession::record_turn_state(const Json& arguments) {
  const auto id = bounded_text(json_member(arguments, "sessionId"));
  if (!id) return;
  // The hook reporting the hook tool itself, under a client's prefixed name.
  if (const Json& tool = json_member(arguments, "toolName");
      tool.is_string() && tool.get_ref<const std::string&>().ends_with("__record_turn_state")) {
    return;
  }
  const Json& state = json_member(arguments, "state");
  if (!state.is_string()) return;

  std::lock_guard lock(shared_->mutex);
  SessionLease& record = shared_->record;
  auto& turns = record.turns;
  const std::uint64_t now = now_unix_ms();
  if (state == "working") {
    std::erase_if(turns, [&](const auto& turn) {
      return turn.first != *id && turn.second && *turn.second <= now;
    });
    if (turns.size() >= kMaxTurns && !turns.contains(*id)) return;
    turns[*id] = now + kTurnActivityMs;
    write_locked();
    return;
  }
  if (state != "waiting" && state != "resumed" && state != "stopped") return;
  const auto turn = turns.find(*id);
  if (turn == turns.end()) return;
  if (state == "waiting") {
    turn->second.reset();
  } else if (state == "resumed") {
    turn->second = now + kTurnActivityMs;
  } else {
    turns.erase(turn);
  }
  const bool any_active = std::any_of(turns.begin(), turns.end(),
                                      [now](const auto& t) { return t.second && *t.second > now; });
  if (!record.busy && !any_active) record.skip_grace = true;
  write_locked();
}

}  // namespace lq::agent

// The core's state of the local speech engine and what it needs of the application. One
// LocalEngine lives as long as the application; every command's work holds a share of it.
//
// Lock order: operation_lock before the session registry's locks, both before the status cache.
#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "result.h"
#include "speech/engine_status.h"
#include "speech/model_pack.h"
#include "speech/worker_link.h"

namespace lq::speech {

// The application as the engine sees it.
struct SpeechHost {
  // To every window; a failure is the error's text.
  std::function<Result<void>(const std::string& event, const Json& payload)> send_event;
  std::function<Result<std::filesystem::path>()> engine_root;
  std::function<Result<std::filesystem::path>()> resource_folder;
  std::function<Result<std::filesystem::path>()> cache_folder;
  std::function<std::string(std::string_view key)> native_text;
  std::function<void(std::string_view line)> warn;
  PackSource source;
};

struct WorkerSessions {
  std::mutex sessions_mutex;
  std::unordered_map<std::string, std::shared_ptr<WorkerSession>> sessions;
  std::mutex cancelled_mutex;
  std::deque<std::string> cancelled;  // at most kCancelledIds, oldest first
};

inline constexpr std::size_t kCancelledIds = 64;

struct LocalEngine : std::enable_shared_from_this<LocalEngine> {
  WorkerSessions sessions;
  std::atomic<bool> install_running{false};
  std::atomic<bool> cancel_requested{false};
  std::mutex status_mutex;
  std::optional<LocalEngineStatus> status;
  // The pack folder in which a failed load found files whose digests are wrong though their sizes
  // are right (the installed-pack check reads sizes only): the status asks for repair, and no
  // session opens on it, until another pack is active. Guarded by status_mutex.
  std::optional<std::string> damaged_pack;
  std::mutex operation_lock;
  std::atomic<bool> worker_outdated{false};
};

// Stores a copy in the engine's status cache, then sends "local-engine-status".
void emit_local_engine_status(const SpeechHost& host, LocalEngine& engine,
                              const LocalEngineStatus& status);

// The worker lookup with the outdated flag applied.
WorkerState current_worker(const SpeechHost& host, const LocalEngine& engine);

// The status as the disk and the worker say now, and "failed" for a pack found damaged; never
// fails.
LocalEngineStatus current_local_engine_status(const SpeechHost& host, LocalEngine& engine);

// Whether the receipt names the pack folder found damaged.
bool is_damaged_pack(LocalEngine& engine, const Receipt& receipt);

// After a failed load: checks the SHA-256 of every file of the active pack against the table; when
// one differs, the pack is marked damaged, the status is sent, and true is returned.
bool check_pack_digests(const SpeechHost& host, LocalEngine& engine);

}  // namespace lq::speech

// The session store "usage-outbox.json": the usage sessions the pages reported through checkpoints
// and the uploads waiting for delivery. Read whole, changed in memory and written whole, always by
// a caller that holds the usage lock. A file that is not a valid store reads as an empty store,
// which the next write replaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lq::usage {

inline constexpr std::size_t kStoreByteLimit = 4'194'304;
inline constexpr std::size_t kPendingLimit = 256;
inline constexpr std::uint64_t kPendingMaxAgeMs = 2'592'000'000;  // 30 days
inline constexpr std::size_t kSessionLimit = 32;
inline constexpr std::uint64_t kEndedSessionMaxAgeMs = 604'800'000;  // 7 days

struct SavedBucket {
  std::uint64_t recorded_at_ms = 0;
  nlohmann::json payload;
  bool operator==(const SavedBucket&) const = default;
};

// The totals of one event that uploads of its session have already carried.
struct Queued {
  std::uint64_t count = 0;
  double value = 0;
  bool operator==(const Queued&) const = default;
};

struct Active {
  std::string id;
  std::uint64_t updated_at = 0;
  double elapsed_seconds = 0;
  std::vector<SavedBucket> buckets;
  std::map<std::string, Queued> queued;
  bool ended = false;
  bool operator==(const Active&) const = default;
};

struct Pending {
  std::string id;
  std::uint64_t recorded_at_ms = 0;
  nlohmann::json payload;
  bool operator==(const Pending&) const = default;
};

struct Outbox {
  std::vector<Active> sessions;
  std::vector<Pending> pending;
  bool operator==(const Outbox&) const = default;
};

// Throws UsageError: "Usage outbox exceeds local limit" for a file above kStoreByteLimit, the
// system's text when the file is there but cannot be read. A missing or invalid file is an empty
// store. A record under the old top-level "active" joins the sessions unless one has its id.
Outbox read_session_store(const std::filesystem::path& path);

// Prunes the store with the current time, drops its oldest uploads while the text is too large, and
// replaces the file. Throws UsageError: "Usage checkpoint exceeds local limit" (the file is left
// alone) and the texts of persist_usage_file. The caller's store is pruned and trimmed either way.
void write_session_store(const std::filesystem::path& path, Outbox& outbox);

void prune_session_store(Outbox& outbox, std::uint64_t now_ms);

// The file's compact text: {"sessions":[...],"pending":[...]}.
std::string session_store_text(const Outbox& outbox);

}  // namespace lq::usage

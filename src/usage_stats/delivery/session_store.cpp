#include "usage_stats/delivery/session_store.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <span>

#include "os/files.h"
#include "os_error.h"
#include "usage_stats/switches.h"
#include "usage_stats/usage_error.h"
#include "usage_stats/usage_files.h"

namespace lq::usage {
namespace {

using Json = nlohmann::json;

// A store document nests at most this deep; a deeper payload makes the store unreadable.
constexpr std::size_t kMaxDepth = 127;

// Thrown inside the reader; the whole store then reads as empty.
struct InvalidStore {};

class StoreReader {
 public:
  explicit StoreReader(const StrictDocument& document) : document_(document) {}

  Outbox outbox() const {
    const Json& value = document_.value;
    static constexpr std::array<const char*, 3> kFields = {"active", "sessions", "pending"};
    const auto fields = record(value, "", kFields, 0);
    std::optional<Active> active;
    if (fields[0] != nullptr && !fields[0]->is_null()) {
      active = session(*fields[0], pointer_of(value, "", 0, "active"));
    }
    Outbox store;
    if (fields[1] != nullptr) {
      const std::string at = pointer_of(value, "", 1, "sessions");
      for_each(*fields[1], at, [&](const Json& item, const std::string& item_at) {
        store.sessions.push_back(session(item, item_at));
      });
    }
    if (fields[2] != nullptr) {
      const std::string at = pointer_of(value, "", 2, "pending");
      for_each(*fields[2], at, [&](const Json& item, const std::string& item_at) {
        store.pending.push_back(pending(item, item_at));
      });
    }
    if (active) {
      const bool known = std::any_of(store.sessions.begin(), store.sessions.end(),
                                     [&](const Active& s) { return s.id == active->id; });
      if (!known) store.sessions.push_back(std::move(*active));
    }
    return store;
  }

 private:
  // The members of a record by declared field, from its object or its array form; null where an
  // optional field is absent.
  std::vector<const Json*> record(const Json& value, const std::string& at,
                                  std::span<const char* const> names, std::size_t required) const {
    std::vector<const Json*> fields(names.size(), nullptr);
    if (value.is_object()) {
      if (document_.repeated_keys.contains(at)) throw InvalidStore{};
      for (std::size_t i = 0; i < names.size(); ++i) {
        const auto it = value.find(names[i]);
        if (it != value.end()) fields[i] = &*it;
      }
      for (std::size_t i = 0; i < required; ++i) {
        if (fields[i] == nullptr) throw InvalidStore{};
      }
      return fields;
    }
    if (value.is_array()) {
      if (value.size() < required || value.size() > names.size()) throw InvalidStore{};
      for (std::size_t i = 0; i < value.size(); ++i) fields[i] = &value[i];
      return fields;
    }
    throw InvalidStore{};
  }

  // The pointer of field `index` (named `name`) of the record at `at`.
  static std::string pointer_of(const Json& record_value, const std::string& at, std::size_t index,
                                const char* name) {
    return record_value.is_array() ? child_pointer(at, index) : child_pointer(at, name);
  }

  template <typename Visit>
  static void for_each(const Json& list, const std::string& at, Visit visit) {
    if (!list.is_array()) throw InvalidStore{};
    for (std::size_t i = 0; i < list.size(); ++i) visit(list[i], child_pointer(at, i));
  }

  static std::uint64_t whole(const Json& value) {
    if (!value.is_number_unsigned()) throw InvalidStore{};
    return value.get<std::uint64_t>();
  }
  static double number(const Json& value) {
    if (!value.is_number()) throw InvalidStore{};
    return value.get<double>();
  }
  static std::string text(const Json& value) {
    if (!value.is_string()) throw InvalidStore{};
    return value.get<std::string>();
  }

  Active session(const Json& value, const std::string& at) const {
    static constexpr std::array<const char*, 6> kFields = {"id",      "updatedAt", "elapsedSeconds",
                                                           "buckets", "queued",    "ended"};
    const auto fields = record(value, at, kFields, 4);
    Active active{.id = text(*fields[0]),
                  .updated_at = whole(*fields[1]),
                  .elapsed_seconds = number(*fields[2])};
    for_each(*fields[3], pointer_of(value, at, 3, "buckets"),
             [&](const Json& item, const std::string& item_at) {
               static constexpr std::array<const char*, 2> kBucket = {"recordedAtMs", "payload"};
               const auto bucket = record(item, item_at, kBucket, 2);
               active.buckets.push_back({whole(*bucket[0]), *bucket[1]});
             });
    if (fields[4] != nullptr) {
      if (!fields[4]->is_object()) throw InvalidStore{};
      const std::string map_at = pointer_of(value, at, 4, "queued");
      for (const auto& [key, entry] : fields[4]->items()) {
        static constexpr std::array<const char*, 2> kQueued = {"count", "value"};
        const auto totals = record(entry, child_pointer(map_at, key), kQueued, 2);
        active.queued[key] = Queued{whole(*totals[0]), number(*totals[1])};
      }
    }
    if (fields[5] != nullptr) {
      if (!fields[5]->is_boolean()) throw InvalidStore{};
      active.ended = fields[5]->get<bool>();
    }
    return active;
  }

  Pending pending(const Json& value, const std::string& at) const {
    static constexpr std::array<const char*, 3> kFields = {"id", "recordedAtMs", "payload"};
    const auto fields = record(value, at, kFields, 3);
    return {text(*fields[0]), whole(*fields[1]), *fields[2]};
  }

  const StrictDocument& document_;
};

std::string number_text(double value) {
  return Json(value).dump();
}

void append_session(std::string& out, const Active& session) {
  out += "{\"id\":" + Json(session.id).dump();
  out += ",\"updatedAt\":" + std::to_string(session.updated_at);
  out += ",\"elapsedSeconds\":" + number_text(session.elapsed_seconds);
  out += ",\"buckets\":[";
  for (std::size_t i = 0; i < session.buckets.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"recordedAtMs\":" + std::to_string(session.buckets[i].recorded_at_ms);
    out += ",\"payload\":" + session.buckets[i].payload.dump() + "}";
  }
  out += "],\"queued\":{";
  bool first = true;
  for (const auto& [key, totals] : session.queued) {
    if (!first) out += ',';
    first = false;
    out += Json(key).dump() + ":{\"count\":" + std::to_string(totals.count) +
           ",\"value\":" + number_text(totals.value) + "}";
  }
  out += std::string("},\"ended\":") + (session.ended ? "true" : "false") + "}";
}

}  // namespace

Outbox read_session_store(const std::filesystem::path& path) {
  const os::FileFacts facts = os::file_facts(path);
  if (!facts.ok()) return {};
  if (facts.size > kStoreByteLimit) {
    throw UsageError("Usage outbox exceeds local limit");
  }
  const auto document = parse_strict(read_usage_file(path), kMaxDepth);
  if (!document) return {};
  try {
    return StoreReader(*document).outbox();
  } catch (const InvalidStore&) {
    return {};
  }
}

std::string session_store_text(const Outbox& outbox) {
  std::string out = "{\"sessions\":[";
  for (std::size_t i = 0; i < outbox.sessions.size(); ++i) {
    if (i > 0) out += ',';
    append_session(out, outbox.sessions[i]);
  }
  out += "],\"pending\":[";
  for (std::size_t i = 0; i < outbox.pending.size(); ++i) {
    if (i > 0) out += ',';
    const Pending& upload = outbox.pending[i];
    out += "{\"id\":" + Json(upload.id).dump() +
           ",\"recordedAtMs\":" + std::to_string(upload.recorded_at_ms) +
           ",\"payload\":" + upload.payload.dump() + "}";
  }
  out += "]}";
  return out;
}

void prune_session_store(Outbox& outbox, std::uint64_t now_ms) {
  const auto cut = [now_ms](std::uint64_t age) { return now_ms > age ? now_ms - age : 0; };
  const std::uint64_t upload_cut = cut(kPendingMaxAgeMs);
  std::erase_if(outbox.pending,
                [&](const Pending& upload) { return upload.recorded_at_ms < upload_cut; });
  if (outbox.pending.size() > kPendingLimit) {
    outbox.pending.erase(outbox.pending.begin(),
                         outbox.pending.end() - static_cast<std::ptrdiff_t>(kPendingLimit));
  }
  const std::uint64_t session_cut = cut(kEndedSessionMaxAgeMs);
  std::erase_if(outbox.sessions, [&](const Active& session) {
    return session.ended && session.updated_at < session_cut;
  });
  if (outbox.sessions.size() > kSessionLimit) {
    std::stable_sort(outbox.sessions.begin(), outbox.sessions.end(),
                     [](const Active& a, const Active& b) {
                       if (a.ended != b.ended) return a.ended;
                       return a.updated_at < b.updated_at;
                     });
    outbox.sessions.erase(outbox.sessions.begin(),
                          outbox.sessions.end() - static_cast<std::ptrdiff_t>(kSessionLimit));
  }
}

void write_session_store(const std::filesystem::path& path, Outbox& outbox) {
  prune_session_store(outbox, usage_now_ms());
  std::string text = session_store_text(outbox);
  while (text.size() > kStoreByteLimit) {
    if (outbox.pending.empty()) throw UsageError("Usage checkpoint exceeds local limit");
    outbox.pending.erase(outbox.pending.begin());
    text = session_store_text(outbox);
  }
  persist_usage_file(path, text);
}

}  // namespace lq::usage

#include "assistant/agent_sessions.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

#include "file_io.h"
#include "os/process.h"
#include "os_error.h"
#include "text/unicode_text.h"

namespace lq::assistant {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::json;

constexpr std::uint64_t kLiveMs = 10'000;
constexpr std::uint64_t kWorkingMs = 15'000;
constexpr std::uint64_t kFutureSlackMs = 1'000;
constexpr auto kStaleAfter = std::chrono::seconds(60);
constexpr int kMaxRemovals = 64;
constexpr std::size_t kMaxToolChars = 80;
constexpr std::size_t kMaxPathChars = 1'024;
// A lease is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxLeaseBytes = 64 * 1024;

std::optional<std::uint64_t> non_negative_integer(const Json& lease, const char* key) {
  const auto it = lease.find(key);
  if (it == lease.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

bool is_true(const Json& lease, const char* key) {
  const auto it = lease.find(key);
  return it != lease.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> string_member(const Json& lease, const char* key) {
  const auto it = lease.find(key);
  if (it == lease.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Within `window` ms before now, or at most 1 second after it (clocks of two processes).
bool recent(std::uint64_t stamp, std::uint64_t now, std::uint64_t window) {
  if (stamp > now + kFutureSlackMs) return false;
  return (stamp > now ? 0 : now - stamp) <= window;
}

// The process id of a lease name "<pid>-<digits>.json"; none for any other name.
std::optional<std::uint32_t> lease_process(std::string_view name) {
  constexpr std::string_view kExtension = ".json";
  if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - kExtension.size());
  const auto dash = stem.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == stem.size()) {
    return std::nullopt;
  }
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(stem.substr(0, dash)) || !digits(stem.substr(dash + 1))) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(std::string(stem.substr(0, dash))));
}

std::optional<std::string> bounded_path(const Json& lease, const char* key) {
  auto text = string_member(lease, key);
  if (!text || text->empty() || char_count(*text) > kMaxPathChars) return std::nullopt;
  return text;
}

using GroupKey = std::pair<std::string, std::optional<std::string>>;

struct Group {
  std::uint64_t count = 0;
  bool busy = false;
  bool turn_active = false;
  std::optional<std::pair<std::uint64_t, std::optional<std::string>>> tool;
  std::optional<std::tuple<std::uint64_t, std::string, std::optional<std::string>>> folder;
};

void add_lease(std::map<GroupKey, Group>& groups, const Json& lease, std::uint64_t now) {
  auto name = string_member(lease, "clientName");
  const auto seen = non_negative_integer(lease, "lastSeenMs");
  if (!name || name->empty() || !seen || !recent(*seen, now, kLiveMs)) return;
  if (*name == "desktop") name = "OpenCode";
  auto version = string_member(lease, "clientVersion");
  if (version && version->empty()) version.reset();
  Group& group = groups[{std::move(*name), std::move(version)}];
  ++group.count;
  const bool busy = is_true(lease, "busy");
  group.busy = group.busy || busy;
  const auto turn_until = non_negative_integer(lease, "turnActiveUntilMs");
  if (turn_until && *turn_until > now) group.turn_active = true;

  const auto last_call = non_negative_integer(lease, "lastCallMs");
  const std::uint64_t call_time = last_call.value_or(0);
  const bool working =
      busy || (!is_true(lease, "skipGrace") && last_call && recent(*last_call, now, kWorkingMs));
  if (working && (!group.tool || call_time >= group.tool->first)) {
    auto tool = string_member(lease, "tool");
    if (tool) tool = truncate_chars(*tool, kMaxToolChars);
    group.tool.emplace(call_time, std::move(tool));
  }
  if (auto folder = bounded_path(lease, "folder");
      folder && (!group.folder || call_time >= std::get<0>(*group.folder))) {
    group.folder.emplace(call_time, std::move(*folder), bounded_path(lease, "file"));
  }
}

std::uint64_t now_ms(std::chrono::system_clock::time_point now) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(since.count());
}

}  // namespace

Result<std::vector<AgentMcpSession>> read_agent_sessions(const fs::path& folder) {
  const auto wall_now = std::chrono::system_clock::now();
  const std::uint64_t now = now_ms(wall_now);
  const auto cutoff = fs::file_time_type::clock::now() - kStaleAfter;

  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error == std::errc::no_such_file_or_directory) return std::vector<AgentMcpSession>{};
  if (error) return Failure{os_error_text(error.value())};

  std::map<GroupKey, Group> groups;
  int removals = 0;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    const std::string extension = path.extension().string();
    if (extension != ".json" && extension != ".part") continue;
    std::error_code time_error;
    const auto written = it->last_write_time(time_error);
    if (time_error) continue;
    if (written < cutoff) {
      if (removals < kMaxRemovals) {
        ++removals;
        std::error_code ignored;
        fs::remove(path, ignored);
      }
      continue;
    }
    if (extension == ".part") continue;
    const FileRead read = read_whole_file(path, kMaxLeaseBytes);
    if (!read.ok() || read.bytes.size() >= kMaxLeaseBytes) continue;
    const Json lease = Json::parse(read.bytes, nullptr, false);
    if (!lease.is_object()) continue;
    add_lease(groups, lease, now);
  }

  std::vector<AgentMcpSession> sessions;
  for (auto& [key, group] : groups) {
    AgentMcpSession session{.client_name = key.first,
                            .client_version = key.second,
                            .count = group.count,
                            .working = group.tool.has_value(),
                            .busy = group.busy,
                            .turn_active = group.turn_active};
    if (group.tool) session.tool = group.tool->second;
    if (group.folder) {
      session.folder = std::get<1>(*group.folder);
      session.file = std::get<2>(*group.folder);
    }
    sessions.push_back(std::move(session));
  }
  return sessions;
}

bool session_is_live(const fs::path& folder, std::string_view lease_name,
                     std::chrono::system_clock::time_point now) {
  const auto process = lease_process(lease_name);
  if (!process) return false;
  const FileRead read = read_whole_file(folder / std::string(lease_name), kMaxLeaseBytes);
  if (!read.ok() || read.bytes.size() >= kMaxLeaseBytes) return false;
  const Json lease = Json::parse(read.bytes, nullptr, false);
  if (!lease.is_object()) return false;
  const auto seen = non_negative_integer(lease, "lastSeenMs");
  return seen && recent(*seen, now_ms(now), kLiveMs) && os::process_exists(*process);
}

Json to_json(const AgentMcpSession& session) {
  Json record{{"clientName", session.client_name},
              {"clientVersion", session.client_version ? Json(*session.client_version) : Json()},
              {"count", session.count},
              {"working", session.working},
              {"busy", session.busy},
              {"turnActive", session.turn_active},
              {"tool", session.tool ? Json(*session.tool) : Json()}};
  if (session.folder) record["folder"] = *session.folder;
  if (session.file) record["file"] = *session.file;
  return record;
}

}  // namespace lq::assistant

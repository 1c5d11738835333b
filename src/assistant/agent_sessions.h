// The AI clients connected right now, read from the tool servers' session leases in
// "agent-sessions": each tool server rewrites its lease every 2 seconds and removes it when it
// ends, so a lease counts while it was written within the last 10 seconds, and a lease no process
// rewrote for 60 seconds is deleted (at most 64 deletions per scan, so one scan stays cheap). The
// leases are grouped by client name and version, one record per group.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace lq::assistant {

struct AgentMcpSession {
  std::string client_name;  // "desktop" is reported as "OpenCode"
  std::optional<std::string> client_version;
  std::uint64_t count = 0;  // live leases, one per chat
  bool working = false;     // a call runs, or one ended within the last 15 seconds of a turn
  bool busy = false;        // a tool call runs now
  bool turn_active = false;
  std::optional<std::string> tool;  // of the latest working lease, at most 80 characters
  std::optional<std::string> folder;
  std::optional<std::string> file;
};

// The groups in order of client name, then version (none first), both compared byte by byte. A
// missing folder gives an empty list; another listing failure its system text.
Result<std::vector<AgentMcpSession>> read_agent_sessions(const std::filesystem::path& folder);

// True when `lease_name` is a lease file name "<process id>-<digits>.json" in `folder` whose lease
// was written within the last 10 seconds and whose process still runs: the tool server that sent a
// request still waits for it. A killed tool server leaves a lease that looks fresh for a while; its
// process id tells it is gone.
bool session_is_live(const std::filesystem::path& folder, std::string_view lease_name,
                     std::chrono::system_clock::time_point now);

// The record as the pages read it: "clientVersion" and "tool" always present (null when absent),
// "folder" and "file" only when set.
nlohmann::json to_json(const AgentMcpSession& session);

}  // namespace lq::assistant

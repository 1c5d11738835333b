// The session of the one AI client a tool server process serves: a lease file in "agent-sessions"
// of the shared data folder that tells the desktop application which assistant is connected,
// whether a tool call runs, which tool and footage it last used and whether its turn is still going
// on. A heartbeat thread rewrites the lease every 2 seconds; the session deletes it when it ends.
// Also the take-over pause, during which tool calls are refused.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/json_text.h"

namespace lq::agent {

inline constexpr std::string_view kSelfCheckClient = "lumenquill-check";
inline constexpr std::string_view kTurnStateTool = "record_turn_state";
extern const std::string_view kPauseText;

// What the lease file says, kept in memory. Turns map the client's hook session ids to the time
// their turn stays active until (none: a waiting turn).
struct SessionLease {
  std::string client_name;
  std::optional<std::string> client_version;
  bool busy = false;
  std::optional<std::string> tool;
  std::optional<std::uint64_t> last_call_ms;
  bool skip_grace = false;
  std::optional<std::string> folder;
  std::optional<std::string> file;
  std::map<std::string, std::optional<std::uint64_t>> turns;
};

// The lease as written at `now_ms`: "busy", "clientName" and "lastSeenMs" always; the others only
// when set ("clientVersion" when not empty, "file" only with "folder", "skipGrace" only as true,
// "turnActiveUntilMs" the latest active-until time).
Json session_lease_json(const SessionLease& lease, std::uint64_t now_ms);

// Writes the lease whole to "<path>.part" and renames it over `path`; creates no folder. The
// system's error text on failure.
std::optional<std::string> write_session_lease(const std::filesystem::path& path,
                                               const SessionLease& lease);

// The text of a JSON string trimmed of white space at both ends, when that leaves 1 to 1,024
// characters; none otherwise.
std::optional<std::string> bounded_text(const Json& value);

// True when "agent-paused.json" exists in "visual-agent" of the data folder: the user took over.
// A pause file that names the application process which wrote it no longer holds once that
// process has ended.
bool is_paused();

class AssistantSession {
 public:
  // The session that `message` opens: an "initialize" whose "params"."clientInfo"."name" is a
  // string other than "lumenquill-check", with a resolvable data folder. Writes the lease once and
  // starts the heartbeat. None for any other message.
  static std::unique_ptr<AssistantSession> open(const Json& message);

  // Stops the heartbeat, waits for it and deletes the lease.
  ~AssistantSession();
  AssistantSession(const AssistantSession&) = delete;
  AssistantSession& operator=(const AssistantSession&) = delete;

  // Before a tool call: takes the footage folder and file from its arguments, then marks busy.
  void start_tool_call(std::string_view tool, const Json& arguments);
  // After it: no longer busy; the lease keeps naming the tool.
  void end_tool_call();
  // The "arguments" of a "record_turn_state" call: "sessionId", "state", "toolName".
  void record_turn_state(const Json& arguments);

 private:
  struct Shared {
    std::mutex mutex;  // guards the record and every write of its file
    SessionLease record;
    bool stop = false;
    std::condition_variable wake;
  };

  AssistantSession(std::filesystem::path path, SessionLease record);
  void write_locked();
  static void heartbeat(std::shared_ptr<Shared> shared, std::filesystem::path path);

  std::filesystem::path path_;
  std::shared_ptr<Shared> shared_;
  std::thread heartbeat_;
};

}  // namespace lq::agent

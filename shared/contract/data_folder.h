// The layout of the application data folder where the desktop application and the tool server
// meet: which folder and file holds what, and how the editor bridge names its files. Both programs
// build every shared name from here.
#pragma once

#include <string>
#include <string_view>

namespace lq {

// Project files "<id>.json" with their side files "<id>.history" and "<id>.ai-history".
inline constexpr std::string_view kProjectsFolder = "projects";
inline constexpr std::string_view kProjectFileSuffix = ".json";

// One lease "<session>.json" per connected assistant.
inline constexpr std::string_view kSessionsFolder = "agent-sessions";

// The editor bridge: requests, results, the presence records and the pause file.
inline constexpr std::string_view kBridgeFolder = "visual-agent";
inline constexpr std::string_view kAppPresenceFile = "app-presence.json";
inline constexpr std::string_view kEditorPresenceFile = "editor-presence.json";
inline constexpr std::string_view kPauseFile = "agent-paused.json";
// The application process that keeps a presence record, as os::ProcessIdentity: its id, start
// time and process-id namespace. A record without them comes from an older application.
inline constexpr std::string_view kPresenceProcessId = "processId";
inline constexpr std::string_view kPresenceProcessStart = "processStart";
inline constexpr std::string_view kPresenceProcessSpace = "processSpace";
// The bridge key of requests that act on the application rather than one project.
inline constexpr std::string_view kAppRequestKey = "_app";

// The installed tool server and its install record.
inline constexpr std::string_view kToolServerFolder = "mcp";
inline constexpr std::string_view kInstallRecordFile = "install.json";

// The endings of the names under which requests wait to be claimed: "<key>.agent-request.json"
// for a bridge key, "<projectId>.visual-request.json" for a project's visual plan.
inline constexpr std::string_view kBridgeRequestSuffix = ".agent-request.json";
inline constexpr std::string_view kVisualRequestSuffix = ".visual-request.json";

// "<key>.agent-request.json": the one pending request of a bridge key.
std::string bridge_request_name(std::string_view key);
// "<key>.<requestId>.agent-request.json.part": a request being written before it is published.
std::string bridge_request_part_name(std::string_view key, std::string_view request_id);
// "<key>.<requestId>.agent-result.json": the answer to one request.
std::string bridge_result_name(std::string_view key, std::string_view request_id);
// Whether the name is one under which a request or a visual plan waits to be claimed.
bool is_published_request_name(std::string_view name);

}  // namespace lq

// The tool server's view of the running application through the shared folder "visual-agent":
// which project the editor has open, told by the presence file the editor keeps fresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lq::agent {

inline constexpr std::string_view kBridgeFolder = "visual-agent";
inline constexpr std::string_view kEditorPresenceFile = "editor-presence.json";
// A presence record older than this belongs to an editor that has gone.
inline constexpr std::uint64_t kPresenceFreshMs = 10'000;

// The "projectId" of "editor-presence.json" while its "lastSeenMs" (a non-negative integer) is at
// most 10,000 ms old (a stamp later than now counts as fresh); none in every other case.
std::optional<std::string> editor_project_id();

}  // namespace lq::agent

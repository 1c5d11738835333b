#include "editor_bridge.h"

#include "helpers.h"
#include "wall_clock.h"

namespace lq::agent {

std::optional<std::string> editor_project_id() {
  const auto folder = app_data_dir();
  if (!folder) return std::nullopt;
  const auto bytes = read_file_bytes(folder.value() / kBridgeFolder / kEditorPresenceFile);
  if (!bytes) return std::nullopt;
  const auto presence = read_json(bytes.value());
  if (!presence || !presence->is_object()) return std::nullopt;
  const auto seen = presence->find("lastSeenMs");
  const auto project = presence->find("projectId");
  if (seen == presence->end() || !seen->is_number_unsigned() || project == presence->end() ||
      !project->is_string()) {
    return std::nullopt;
  }
  const std::uint64_t now = now_unix_ms();
  const std::uint64_t last_seen = seen->get<std::uint64_t>();
  if (now > last_seen && now - last_seen > kPresenceFreshMs) return std::nullopt;
  return project->get<std::string>();
}

}  // namespace lq::agent

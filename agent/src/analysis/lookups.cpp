#include "analysis/lookups.h"

#include <system_error>

#include "analysis/store.h"
#include "common/helpers.h"
#include "media/orientation.h"
#include "os/files.h"
#include "os_error.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace fs = std::filesystem;

std::int64_t saved_orientation_check(const Json& source) {
  const Json& source_path = json_member(source, "sourcePath");
  if (!source_path.is_string()) return 0;
  const fs::path path(source_path.get<std::string>());
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return 0;
  const os::FileFacts facts = os::file_facts(path);
  if (!facts.ok()) return 0;
  const auto analysis = read_analysis_store(path.parent_path());
  if (!analysis) return 0;
  const Json& entry = json_member(json_member(analysis.value(), "clips"), name);
  const auto check = clip_orientation_check(entry, facts.size);
  return check ? check->turn_clockwise : 0;
}

std::string clip_note_keyword_text(const Json& clips, std::string_view file) {
  return clip_note_fields_text(clips, file,
                               {"scene", "subject", "notes", "shotType", "cameraMotion"});
}

std::string clip_note_fields_text(const Json& clips, std::string_view file,
                                  std::initializer_list<std::string_view> keys) {
  const Json& entry = json_member(clips, file);
  if (!entry.is_object()) return {};
  std::string joined;
  bool first = true;
  for (const std::string_view key : keys) {
    const Json& value = json_member(entry, key);
    if (!value.is_string()) continue;
    if (!first) joined += ' ';
    joined += value.get<std::string>();
    first = false;
  }
  return to_lower(joined);
}

bool is_invalid_sequence_order(const Json& order) {
  return !(order == "recorded" || order == "story");
}

bool clip_capture_time_less(const Json& clips, std::string_view a, std::string_view b) {
  const auto capture_time = [&](std::string_view name) {
    const Json& value = json_member(json_member(clips, name), "captureTime");
    return value.is_string() ? value.get<std::string>() : std::string();
  };
  const std::string time_a = capture_time(a);
  const std::string time_b = capture_time(b);
  if (time_a != time_b) return time_a < time_b;
  return a < b;
}

}  // namespace lq::agent

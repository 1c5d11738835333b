#include "shell/capabilities.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/app_paths.h"

namespace lq::shell {
namespace {

// Operations are listed space-separated so that each facility's grants read as one line.
struct GrantRow {
  std::string_view facility;
  std::string_view operations;
};

struct LabelGrantRow {
  std::string_view label;
  GrantRow grant;
};

constexpr std::string_view kGrantedLabels[] = {"main", "recorder", "recorder-settings",
                                               "export-mini", "draw-overlay"};

constexpr GrantRow kDefaultSet[] = {
    {"app", "name version identifier bundle_type register_listener remove_listener"},
    {"event", "emit emit_to listen unlisten"},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    {"resources", "close"},
    {"webview", "get_all_webviews webview_position webview_size internal_toggle_devtools"},
    {"window",
     "get_all_windows scale_factor inner_position outer_position inner_size outer_size "
     "is_fullscreen is_minimized is_maximized is_focused is_decorated is_resizable "
     "is_maximizable is_minimizable is_closable is_visible is_enabled is_always_on_top title "
     "current_monitor primary_monitor monitor_from_point available_monitors cursor_position "
     "theme internal_toggle_maximize"},
};

constexpr LabelGrantRow kExtraGrants[] = {
    {"main", {"dialog", "open save"}},
    {"recorder", {"dialog", "open"}},
    {"recorder-settings", {"dialog", "open"}},
    {"main",
     {"fs",
      "exists mkdir open read_dir read_file read_text_file remove rename stat write write_file "
      "write_text_file"}},
    {"recorder", {"fs", "exists mkdir remove"}},
    {"main", {"process", "spawn kill open"}},
    {"recorder", {"process", "spawn kill"}},
    {"main", {"opener", "open_url reveal_item_in_dir"}},
    {"main",
     {"store",
      "load get set has delete clear reset keys values entries length save reload get_store"}},
    {"main", {"updater", "check download install download_and_install"}},
    {"main", {"webview", "set_webview_background_color"}},
    {"main",
     {"window",
      "show close set_focus minimize unminimize maximize unmaximize toggle_maximize "
      "set_fullscreen set_background_color start_dragging"}},
    {"recorder", {"window", "close set_size set_ignore_cursor_events start_dragging"}},
    {"recorder-settings", {"window", "start_dragging"}},
    {"export-mini", {"window", "start_dragging"}},
};

void add_operations(std::set<std::string, std::less<>>& into, std::string_view operations) {
  while (!operations.empty()) {
    const auto end = std::min(operations.find(' '), operations.size());
    if (end > 0) into.emplace(operations.substr(0, end));
    operations.remove_prefix(std::min(end + 1, operations.size()));
  }
}

// A resolved folder becomes a literal prefix: its name may hold "*" or "\".
std::string everything_under(const std::filesystem::path& folder) {
  std::string pattern;
  for (const char c : folder.string()) {
    if (c == '*' || c == '\\') pattern += '\\';
    pattern += c;
  }
  if (!pattern.ends_with('/')) pattern += '/';
  return pattern + "**";
}

std::string lexically_resolved(std::string_view path) {
  return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text, bool literal_separator) {
  std::size_t pi = 0;
  std::size_t ti = 0;
  while (pi < pattern.size()) {
    const char c = pattern[pi];
    if (c == '*') {
      std::size_t next = pi;
      while (next < pattern.size() && pattern[next] == '*') ++next;
      const bool across = next - pi > 1 || !literal_separator;
      const bool whole_component = next - pi > 1 && (pi == 0 || pattern[pi - 1] == '/');
      // "**/" also matches no folder at all, slash included.
      if (whole_component && literal_separator && next < pattern.size() && pattern[next] == '/' &&
          glob_match(pattern.substr(next + 1), text.substr(ti), literal_separator)) {
        return true;
      }
      for (std::size_t end = ti; end <= text.size(); ++end) {
        if (glob_match(pattern.substr(next), text.substr(end), literal_separator)) return true;
        if (end < text.size() && text[end] == '/' && !across) break;
      }
      return false;
    }
    // "a/**" also matches the folder "a" itself.
    if (c == '/' && literal_separator && ti == text.size() && pattern.substr(pi) == "/**") {
      return true;
    }
    const std::size_t literal = c == '\\' && pi + 1 < pattern.size() ? pi + 1 : pi;
    if (ti >= text.size() || text[ti] != pattern[literal]) return false;
    pi = literal + 1;
    ++ti;
  }
  return ti == text.size();
}

bool CapabilityTable::Scope::allows(std::string_view text) const {
  const auto matches = [&](const std::string& pattern) {
    return glob_match(pattern, text, literal_separator);
  };
  return std::any_of(allow.begin(), allow.end(), matches) &&
         std::none_of(deny.begin(), deny.end(), matches);
}

CapabilityTable::CapabilityTable() {
  for (const auto label : kGrantedLabels) {
    auto& facilities = labels_[std::string(label)];
    for (const auto& row : kDefaultSet) {
      add_operations(facilities[std::string(row.facility)], row.operations);
    }
  }
  for (const auto& row : kExtraGrants) {
    add_operations(labels_.at(std::string(row.label))[std::string(row.grant.facility)],
                   row.grant.operations);
  }

  fs_scope_.allow = {"**", "**/.lumenquill/**", "**"};
  spawn_scope_.allow = {"binaries/ffmpeg", "binaries/ffprobe"};
  opener_scope_.allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  opener_scope_.literal_separator = false;

  // The folder entries add nothing beside "**", so a folder that cannot be resolved (no home
  // folder) is left out rather than failing the whole table.
  const auto add_folder = [&](auto resolve) {
    try {
      local_file_scope_.allow.push_back(everything_under(resolve()));
    } catch (const std::runtime_error&) {
    }
  };
  add_folder(app_cache_dir);
  add_folder(app_data_dir);
  add_folder(temp_dir);
  add_folder([] { return user_folder(UserFolder::kVideos); });
  add_folder([] { return user_folder(UserFolder::kDesktop); });
  add_folder([] { return user_folder(UserFolder::kDocuments); });
  add_folder([] { return user_folder(UserFolder::kDownloads); });
  local_file_scope_.allow.emplace_back("**");
  local_file_scope_.allow.emplace_back("**/.lumenquill/live/*.jpg");
}

const CapabilityTable& CapabilityTable::app() {
  static const CapabilityTable table;
  return table;
}

bool CapabilityTable::granted(std::string_view label, std::string_view facility,
                              std::string_view operation) const {
  const auto facilities = labels_.find(label);
  if (facilities == labels_.end()) return false;
  const auto operations = facilities->second.find(facility);
  return operations != facilities->second.end() && operations->second.contains(operation);
}

bool CapabilityTable::grants_any(std::string_view label, std::string_view facility) const {
  const auto facilities = labels_.find(label);
  return facilities != labels_.end() && facilities->second.contains(facility);
}

bool CapabilityTable::path_in_scope(std::string_view label, std::string_view facility,
                                    std::string_view path) const {
  if (facility == kLocalFileFacility) return local_file_scope_.allows(lexically_resolved(path));
  if (facility == "fs")
    return grants_any(label, "fs") && fs_scope_.allows(lexically_resolved(path));
  return false;
}

bool CapabilityTable::sidecar_in_scope(std::string_view label, std::string_view program) const {
  return granted(label, "process", "spawn") && spawn_scope_.allows(program);
}

bool CapabilityTable::url_in_scope(std::string_view label, std::string_view url) const {
  return granted(label, "opener", "open_url") && opener_scope_.allows(url);
}

std::string CapabilityTable::refusal_text(std::string_view facility, std::string_view operation) {
  return std::string(facility) + "." + std::string(operation) + " not allowed for this window";
}

}  // namespace lq::shell

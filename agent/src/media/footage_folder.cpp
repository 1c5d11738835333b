#include "media/footage_folder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "common/helpers.h"
#include "media/frames.h"
#include "media/media.h"
#include "os_error.h"
#include "project/project_files.h"
#include "text/ascii.h"
#include "text/unicode_text.h"
#include "tools/footage/footage_analysis_helpers.h"
#include "wall_clock.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 19> kVideoExtensions = {
    "dv",  "mp4", "mov", "mkv", "avi", "m4v", "mts",  "wmv",  "flv", "3gp",
    "f4v", "mxf", "mpg", "vob", "ogv", "ogg", "webm", "m2ts", "mpeg"};

const Json& project_sources(const Json& project) {
  static const Json none = nullptr;
  const Json& transcript = json_member(project, "transcript");
  if (!transcript.is_object() || transcript.empty()) return none;
  const Json& sources = json_member(transcript, "sources");
  return sources.is_array() ? sources : none;
}

std::optional<std::string> text_arg(const Json& args, std::string_view key) {
  const Json& value = json_member(args, key);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

// The system's "File name too long" would not say which of the caller's paths it means.
std::string too_long(const fs::path& folder) {
  return echoed(folder.string()) + ": path too long";
}

std::string open_failure(const fs::path& folder, const std::error_code& ec) {
  return ec.value() == ENAMETOOLONG ? too_long(folder) : os_error_text(ec.value());
}

struct Record {
  std::string media_path;
  Json info;
  std::optional<std::string> embedded;
  std::optional<std::string> from_name;
  std::optional<CaptureKey> key;
};

Result<Record> probe_folder_video(const fs::path& path) {
  auto media_path = media_path_string(path);
  if (!media_path) return Failure{media_path.error()};
  auto probe = probe_media_cached(media_path.value());
  if (!probe) return Failure{probe.error()};
  ProbeResult result = std::move(probe).value();
  Record record{std::move(media_path).value(), std::move(result.info), result.capture_key, {}, {}};
  const std::string stem = file_stem(path.filename().string());
  if (is_valid_utf8(stem)) record.from_name = capture_key_from_text(stem);
  return record;
}

}  // namespace

bool is_video_file(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec) || ec) return false;
  const std::string name = entry.path().filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  const std::string extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return false;
  const std::string lower = ascii_lower(extension);
  return std::find(kVideoExtensions.begin(), kVideoExtensions.end(), lower) !=
         kVideoExtensions.end();
}

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name.find_first_of("/\\:") == std::string::npos &&
         name.front() != '.';
}

Result<std::vector<FolderVideoFile>> folder_video_files(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (ec.value() == ENAMETOOLONG) return Failure{too_long(folder)};
    return Failure{echoed(folder.string()) + " is not a folder"};
  }
  fs::directory_iterator it(folder, ec);
  if (ec) return Failure{open_failure(folder, ec)};
  std::vector<FolderVideoFile> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!is_video_file(*it)) continue;
    const std::string name = it->path().filename().string();
    if (!is_valid_utf8(name)) continue;
    std::error_code size_ec;
    const auto size = it->file_size(size_ec);
    if (size_ec) continue;
    files.push_back({name, static_cast<std::uint64_t>(size)});
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.name != b.name ? a.name < b.name : a.size_bytes < b.size_bytes;
  });
  return files;
}

Result<FolderListing> list_footage_folder(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return Failure{open_failure(folder, ec)};
  std::vector<fs::path> paths;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (is_video_file(*it)) paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  if (paths.empty() || paths.size() > kMaxFolderVideos) {
    return Failure{"Choose a folder with 1 to 300 video files"};
  }
  // The probes run side by side; each outcome keeps its file's place in name order.
  const auto probed = run_worker_pool<Record>(
      paths, [](std::size_t, const fs::path& path) { return probe_folder_video(path); });
  FolderListing listing;
  std::vector<Record> records;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (probed[i]) {
      records.push_back(probed[i].value());
      continue;
    }
    const std::string name = paths[i].filename().string();
    const std::string shown = is_valid_utf8(name) ? name : std::string();
    listing.skipped.push_back({{"error", probed[i].error()}, {"file", shown}});
  }
  const bool all_embedded = std::all_of(records.begin(), records.end(),
                                        [](const auto& r) { return r.embedded.has_value(); });
  const bool all_named = std::all_of(records.begin(), records.end(),
                                     [](const auto& r) { return r.from_name.has_value(); });
  for (auto& r : records) {
    if (all_embedded) {
      r.key = CaptureKey{*r.embedded, "embedded"};
    } else if (all_named) {
      r.key = CaptureKey{*r.from_name, "filename"};
    } else if (r.embedded) {
      r.key = CaptureKey{*r.embedded, "embedded"};
    } else if (r.from_name) {
      r.key = CaptureKey{*r.from_name, "filename"};
    }
  }
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    if (a.key.has_value() != b.key.has_value()) return a.key.has_value();
    if (a.key && a.key->key != b.key->key) return a.key->key < b.key->key;
    return fs::path(a.media_path) < fs::path(b.media_path);
  });
  for (std::size_t i = 0; i < records.size(); ++i) {
    Json source{{"id", "s" + std::to_string(i + 1)},
                {"sourcePath", records[i].media_path},
                {"proxyPath", records[i].media_path},
                {"info", std::move(records[i].info)},
                {"addedAt", now_unix_ms() + i}};
    if (records[i].key) {
      source["captureOrderKey"] = records[i].key->key;
      source["captureTimeSource"] = records[i].key->source;
    }
    listing.sources.push_back(std::move(source));
  }
  return listing;
}

Result<std::map<std::string, std::size_t>> footage_capture_order(const fs::path& folder) {
  auto listing = list_footage_folder(folder);
  if (!listing) return Failure{listing.error()};
  std::map<std::string, std::size_t> order;
  const auto& sources = listing.value().sources;
  const bool any_key = std::any_of(sources.begin(), sources.end(), [](const Json& s) {
    return json_member(s, "captureOrderKey").is_string();
  });
  if (!any_key) return order;
  for (std::size_t i = 0; i < sources.size(); ++i) order[source_file_name(sources[i])] = i;
  return order;
}

Result<Json> footage_file_entry(const std::string& folder, const std::string& file) {
  const std::string last = fs::path(file).filename().string();
  // Backslashes stay refused as they would be on Windows, so one name means one file everywhere.
  if (file.empty() || last != file || file == "." || file == ".." || !is_valid_utf8(file) ||
      file.find('\\') != std::string::npos) {
    return Failure{echoed(write_json(Json(file))) +
                   " is not a plain file name; pass the name inside the footage folder"};
  }
  const fs::path path = fs::path(folder) / file;
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::exists(status) || fs::is_directory(status)) {
    return Failure{echoed(file) + " is not in the footage folder"};
  }
  auto media_path = media_path_string(path);
  if (!media_path) return Failure{media_path.error()};
  auto probe = probe_media_cached(media_path.value());
  if (!probe) return Failure{probe.error()};
  Json entry{{"id", file},
             {"file", file},
             {"sourcePath", media_path.value()},
             {"info", probe.value().info}};
  if (const auto key = capture_key_or_filename(probe.value().capture_key, file)) {
    entry["captureOrderKey"] = key->key;
    entry["captureTimeSource"] = key->source;
  }
  return entry;
}

Result<FootageFacts> footage_files_with_keys(const fs::path& folder) {
  auto files = folder_video_files(folder);
  if (!files) return Failure{files.error()};
  const auto probed = run_worker_pool<FootageFileFacts>(
      files.value(),
      [&](std::size_t, const FolderVideoFile& file) { return footage_file_facts(folder, file); });
  FootageFacts facts;
  for (std::size_t i = 0; i < probed.size(); ++i) {
    if (probed[i]) {
      facts.videos.push_back(probed[i].value());
    } else {
      facts.skipped.push_back({{"error", probed[i].error()}, {"file", files.value()[i].name}});
    }
  }
  if (facts.videos.empty() && !facts.skipped.empty()) {
    return Failure{none_readable_message(facts.skipped)};
  }
  return facts;
}

std::string none_readable_message(const std::vector<Json>& skipped) {
  std::string message = "None of the videos in this folder could be read";
  if (!skipped.empty()) {
    const Json& error = json_member(skipped.front(), "error");
    if (error.is_string() && !error.get<std::string>().empty()) {
      message += " (" + error.get<std::string>() + ")";
    }
  }
  return message;
}

std::string source_file_name(const Json& source) {
  const Json& path = json_member(source, "sourcePath");
  if (!path.is_string()) return {};
  fs::path p(path.get<std::string>());
  // A path that ends in a separator names its last folder.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return {};
  return name;
}

Json source_with_file_name(const Json& source) {
  Json copy = source.is_object() ? source : Json::object();
  copy["file"] = source_file_name(source);
  return copy;
}

Result<Json> resolve_clip_arg(const Json& args) {
  if (const auto folder = text_arg(args, "folder")) {
    const auto file = text_arg(args, "file");
    if (!file) return Failure{"Missing file"};
    return footage_file_entry(*folder, *file);
  }
  const auto project_id = text_arg(args, "projectId");
  if (!project_id) return Failure{"Pass folder and file (or projectId and sourceId)"};
  auto project = load_project(*project_id);
  if (!project) return Failure{project.error()};
  const auto source_id = text_arg(args, "sourceId");
  if (!source_id) return Failure{"Missing sourceId"};
  const Json& sources = project_sources(project.value());
  if (!sources.is_array()) return Failure{"No sources"};
  for (const Json& source : sources) {
    if (source.is_object() && json_member(source, "id") == Json(*source_id)) {
      return source_with_file_name(source);
    }
  }
  return Failure{"Unknown source"};
}

Result<std::vector<Json>> resolve_clips_arg(const Json& args, bool whole_set) {
  std::vector<Json> clips;
  if (const auto folder = text_arg(args, "folder")) {
    const Json& files = json_member(args, "files");
    if (files.is_array()) return resolve_file_list(*folder, files);
    if (!whole_set) return Failure{"Pass files: plain file names in the footage folder"};
    auto listing = list_footage_folder(*folder);
    if (!listing) return Failure{listing.error()};
    if (listing.value().sources.empty()) {
      return Failure{none_readable_message(listing.value().skipped)};
    }
    for (Json source : listing.value().sources) {
      const std::string name = source_file_name(source);
      source["id"] = name;
      source["file"] = name;
      clips.push_back(std::move(source));
    }
    return clips;
  }
  const auto project_id = text_arg(args, "projectId");
  if (!project_id) return Failure{"Pass folder and files (or projectId and sourceIds)"};
  auto project = load_project(*project_id);
  if (!project) return Failure{project.error()};
  const Json& sources = project_sources(project.value());
  const Json& ids = json_member(args, "sourceIds");
  if (ids.is_array()) return resolve_source_list(sources, ids);
  if (!sources.is_array()) return Failure{"No sources"};
  if (!whole_set) return Failure{"Pass sourceIds"};
  for (const Json& source : sources) clips.push_back(source_with_file_name(source));
  return clips;
}

}  // namespace lq::agent

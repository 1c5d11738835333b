#include "tools/footage/footage_analysis_helpers.h"

#include "common/helpers.h"
#include "media/media.h"
#include "text/unicode_text.h"

namespace lq::agent {

Result<Json> next_footage_file(const std::string& folder, const Json& element) {
  if (!element.is_string()) return Failure{"files are plain file names"};
  return footage_file_entry(folder, element.get<std::string>());
}

Result<Json> next_project_source(const Json& sources, const Json& element) {
  if (sources.is_array()) {
    for (const Json& source : sources) {
      if (same_json(json_member(source, "id"), element)) return source_with_file_name(source);
    }
  }
  return Failure{"Unknown source " + echoed(write_json(element))};
}

namespace {

template <typename Step>
Result<std::vector<Json>> resolve_each(const Json& list, const Step& step) {
  std::vector<Json> clips;
  if (!list.is_array()) return clips;
  for (const Json& element : list) {
    auto clip = step(element);
    if (!clip) return Failure{clip.error()};
    clips.push_back(std::move(clip).value());
  }
  return clips;
}

}  // namespace

Result<std::vector<Json>> resolve_file_list(const std::string& folder, const Json& files) {
  return resolve_each(files,
                      [&](const Json& element) { return next_footage_file(folder, element); });
}

Result<std::vector<Json>> resolve_source_list(const Json& sources, const Json& source_ids) {
  return resolve_each(source_ids,
                      [&](const Json& element) { return next_project_source(sources, element); });
}

Result<FootageFileFacts> footage_file_facts(const std::filesystem::path& folder,
                                            const FolderVideoFile& file) {
  const auto probe = probe_media_cached((folder / file.name).string());
  if (!probe) return Failure{probe.error()};
  const Json& info = probe.value().info;
  FootageFileFacts facts;
  if (const auto key = capture_key_or_filename(probe.value().capture_key, file.name)) {
    facts.capture_seconds = capture_key_seconds(key->key);
  }
  facts.file = file.name;
  facts.size_bytes = file.size_bytes;
  const Json& width = json_member(info, "width");
  const Json& height = json_member(info, "height");
  facts.width = is_unsigned_integer(width) ? width.get<std::uint64_t>() : 0;
  facts.height = is_unsigned_integer(height) ? height.get<std::uint64_t>() : 0;
  const Json& duration = json_member(info, "duration");
  facts.duration_sec = duration.is_number() ? duration.get<double>() : 0;
  return facts;
}

}  // namespace lq::agent

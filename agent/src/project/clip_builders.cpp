#include "project/clip_builders.h"

#include <algorithm>
#include <cmath>

#include "common/helpers.h"
#include "media/media.h"

namespace lq::agent {

namespace {

// The text of "sourcePath", empty when it is none.
std::string source_path_text(const Json& source) {
  const Json& path = json_member(source, "sourcePath");
  return path.is_string() ? path.get<std::string>() : std::string();
}

const FolderVideoFile* listed_file(const std::vector<FolderVideoFile>& listing,
                                   const std::string& name) {
  const auto it = std::find_if(listing.begin(), listing.end(),
                               [&](const FolderVideoFile& file) { return file.name == name; });
  return it == listing.end() ? nullptr : &*it;
}

// The saved check of the source's file while the file keeps the size the check was made at.
std::optional<OrientationCheck> saved_check(const std::vector<FolderVideoFile>& listing,
                                            const Json& analysis, const Json& source) {
  const std::string name = source_file_name(source);
  if (name.empty()) return std::nullopt;
  const FolderVideoFile* file = listed_file(listing, name);
  if (!file) return std::nullopt;
  return clip_orientation_check(json_member(json_member(analysis, "clips"), name),
                                file->size_bytes);
}

const Json* source_with_id(const std::vector<Json>& sources, const Json& id) {
  const auto it = std::find_if(sources.begin(), sources.end(),
                               [&](const Json& source) { return json_member(source, "id") == id; });
  return it == sources.end() ? nullptr : &*it;
}

struct ClipSource {
  const Json* source = nullptr;
  std::int64_t turn = 0;
};

template <typename Find>
std::vector<Json> build_clips(const std::vector<Json>& selections, CanvasSize canvas, Find find) {
  std::vector<Json> clips;
  for (std::size_t k = 0; k < selections.size(); ++k) {
    const Json& selection = selections[k];
    Json clip{{"id", "c" + std::to_string(k + 1)},
              {"in", json_member(selection, "in")},
              {"mask", nullptr},
              {"out", json_member(selection, "out")},
              {"sourceId", json_member(selection, "sourceId")},
              {"transcript", nullptr},
              {"trimmedGaps", Json::array()}};
    const ClipSource found = find(k, selection);
    if (found.source && found.turn != 0) {
      const Json& info = json_member(*found.source, "info");
      clip["transform"] = turn_transform(found.turn, number_or_zero(json_member(info, "width")),
                                         number_or_zero(json_member(info, "height")), canvas);
    }
    clips.push_back(std::move(clip));
  }
  return clips;
}

std::int64_t mapped_turn(const TurnMap& turns, const Json* source) {
  const auto it = turns.find(source ? source_path_text(*source) : std::string());
  return it == turns.end() ? 0 : it->second;
}

PlanFile plan_file(const Json& selection, const Json* source, std::int64_t turn) {
  return PlanFile{.file = source ? source_file_name(*source) : std::string(),
                  .in = number_or_zero(json_member(selection, "in")),
                  .out = number_or_zero(json_member(selection, "out")),
                  .turn = turn};
}

}  // namespace

Json turn_transform(std::int64_t turn, double width, double height, CanvasSize canvas) {
  if (turn != 180 && width > 0 && height > 0) {
    const double cw = canvas.width;
    const double ch = canvas.height;
    const double fit = std::min(cw / width, ch / height);
    const double grow = std::min(cw / (fit * height), ch / (fit * width));
    const double scale = std::round(grow * 10000) / 100;
    return Json{{"rotation", turn},
                {"scale", std::isfinite(scale) ? Json(scale) : Json(nullptr)},
                {"x", 0},
                {"y", 0}};
  }
  return Json{{"rotation", turn}, {"scale", 100}, {"x", 0}, {"y", 0}};
}

std::vector<Json> import_folder_clips(const std::vector<Json>& selections,
                                      const std::vector<Json>& sources,
                                      const std::vector<FolderVideoFile>& listing,
                                      const Json& analysis, CanvasSize canvas) {
  return build_clips(selections, canvas, [&](std::size_t k, const Json&) {
    const auto check = saved_check(listing, analysis, sources[k]);
    return ClipSource{&sources[k], check ? check->turn_clockwise : 0};
  });
}

std::vector<Json> edit_project_clips(const std::vector<Json>& selections,
                                     const std::vector<Json>& sources, const TurnMap& turns,
                                     CanvasSize canvas) {
  return build_clips(selections, canvas, [&](std::size_t, const Json& selection) {
    const Json* source = source_with_id(sources, json_member(selection, "sourceId"));
    return ClipSource{source, source ? mapped_turn(turns, source) : 0};
  });
}

std::vector<Json> talking_project_clips(const std::vector<Json>& selections,
                                        const std::vector<Json>& sources,
                                        const std::vector<ShapeTurn>& shapes, CanvasSize canvas) {
  return build_clips(selections, canvas, [&](std::size_t k, const Json&) {
    return ClipSource{&sources[k], shapes[k].turn};
  });
}

Result<Json> footage_source(const std::filesystem::path& folder, const std::string& file) {
  auto entry = footage_file_entry(folder.string(), file);
  if (!entry) return entry;
  Json source = std::move(entry).value();
  source["proxyPath"] = json_member(source, "sourcePath");
  source.erase("file");
  return source;
}

Result<std::vector<Json>> footage_sources(const std::filesystem::path& folder,
                                          const std::vector<FolderVideoFile>& files) {
  std::vector<Json> sources;
  for (const FolderVideoFile& file : files) {
    auto source = footage_source(folder, file.name);
    if (!source) return Failure{source.error()};
    sources.push_back(std::move(source).value());
  }
  return sources;
}

ShapeTurn checked_source_shape(const std::vector<FolderVideoFile>& listing, const Json& analysis,
                               const Json& source) {
  if (const auto check = saved_check(listing, analysis, source)) {
    return ShapeTurn{check->shape, check->turn_clockwise};
  }
  const Json& info = json_member(source, "info");
  const Json& width = json_member(info, "width");
  const Json& height = json_member(info, "height");
  if (!is_unsigned_integer(width) || !is_unsigned_integer(height) || width == 0 || height == 0) {
    return ShapeTurn{"unknown", 0};
  }
  return ShapeTurn{shape_of(width.get<std::uint64_t>(), height.get<std::uint64_t>()), 0};
}

void sort_target_shape_first(std::vector<Json>& sources,
                             const std::vector<FolderVideoFile>& listing, const Json& analysis,
                             std::string_view target) {
  std::vector<std::pair<bool, Json>> keyed;
  for (Json& source : sources) {
    const bool first = checked_source_shape(listing, analysis, source).shape == target;
    keyed.emplace_back(first, std::move(source));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first && !b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) sources[i] = std::move(keyed[i].second);
}

std::optional<std::size_t> orientation_group_count(const std::filesystem::path& folder,
                                                   const std::vector<FolderVideoFile>& files,
                                                   const Json& analysis) {
  const auto groups = orientation_groups(folder, analysis, files);
  if (!groups) return std::nullopt;
  return groups.value().size();
}

std::vector<Json> edit_selections(const Json& selections,
                                  const std::vector<FolderVideoFile>& files) {
  std::vector<Json> out;
  for (const Json& selection : selections) {
    const Json& file = json_member(selection, "file");
    std::string id;
    if (file.is_string()) {
      const auto it = std::find_if(files.begin(), files.end(), [&](const FolderVideoFile& f) {
        return f.name == file.get_ref<const std::string&>();
      });
      if (it != files.end()) id = "s" + std::to_string(it - files.begin() + 1);
    }
    out.push_back(Json{{"in", json_member(selection, "in")},
                       {"out", json_member(selection, "out")},
                       {"sourceId", id}});
  }
  return out;
}

std::vector<Json> whole_source_selections(const std::vector<Json>& sources) {
  std::vector<Json> out;
  for (const Json& source : sources) {
    out.push_back(Json{{"in", 0.0},
                       {"out", json_member(json_member(source, "info"), "duration")},
                       {"sourceId", json_member(source, "id")}});
  }
  return out;
}

std::vector<SourceSizeEntry> source_size_entries(const std::vector<FolderVideoFile>& files) {
  std::vector<SourceSizeEntry> out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    out.push_back({"s" + std::to_string(i + 1), files[i].name, files[i].size_bytes});
  }
  return out;
}

std::vector<SourceSizeEntry> listed_source_sizes(const std::vector<Json>& sources,
                                                 const std::vector<FolderVideoFile>& files) {
  std::vector<SourceSizeEntry> out;
  for (const Json& source : sources) {
    const std::string name = source_file_name(source);
    const FolderVideoFile* file = name.empty() ? nullptr : listed_file(files, name);
    if (!file) continue;
    const Json& id = json_member(source, "id");
    out.push_back({id.is_string() ? id.get<std::string>() : std::string(), name, file->size_bytes});
  }
  return out;
}

std::vector<PlanFile> talking_plan_files(const std::vector<Json>& selections,
                                         const std::vector<Json>& sources,
                                         const std::vector<ShapeTurn>& shapes) {
  std::vector<PlanFile> out;
  for (std::size_t k = 0; k < selections.size(); ++k) {
    out.push_back(plan_file(selections[k], &sources[k], shapes[k].turn));
  }
  return out;
}

std::vector<PlanFile> edit_plan_files(const std::vector<Json>& selections,
                                      const std::vector<Json>& sources, const TurnMap& turns) {
  std::vector<PlanFile> out;
  for (const Json& selection : selections) {
    const Json* source = source_with_id(sources, json_member(selection, "sourceId"));
    out.push_back(plan_file(selection, source, mapped_turn(turns, source)));
  }
  return out;
}

}  // namespace lq::agent

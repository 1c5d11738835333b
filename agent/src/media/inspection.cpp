#include "media/inspection.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <system_error>

#include "analysis/notes.h"
#include "analysis/store.h"
#include "common/helpers.h"
#include "file_io.h"
#include "media/media.h"
#include "os_error.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

Json fresh_store() {
  return Json{{"files", Json::object()}, {"version", 1}};
}

Json spans_json(const std::vector<Span>& spans) {
  Json list = Json::array();
  for (const auto& [start, end] : spans) list.push_back(Json::array({start, end}));
  return list;
}

}  // namespace

Json read_footage_store(const fs::path& folder, std::string_view name, std::size_t max_bytes) {
  FileRead file = read_store_file(folder / kFootageStoreFolder / name, max_bytes);
  if (!file.ok()) return fresh_store();
  auto value = read_json(file.bytes);
  if (!value || !value->is_object()) return fresh_store();
  const Json& version = json_member(*value, "version");
  if (!version.is_number_integer() || version.get<std::int64_t>() != 1 ||
      !json_member(*value, "files").is_object()) {
    return fresh_store();
  }
  return std::move(*value);
}

Json read_inspection_store(const fs::path& folder) {
  return read_footage_store(folder, kInspectionFile, kMaxInspectionBytes);
}

void update_inspection_store(const fs::path& folder, const std::function<void(Json&)>& change) {
  const auto lock = StoreLock::acquire(folder);
  if (!lock) return;
  Json store = read_inspection_store(folder);
  change(store);
  (void)write_footage_store_file(folder, kInspectionFile,
                                 store.dump(2, ' ', false, Json::error_handler_t::replace));
}

Json& inspection_entry(Json& store, const std::string& file, std::uint64_t size) {
  Json& files = store["files"];
  Json& entry = files[file];
  const Json& stored = json_member(entry, "sizeBytes");
  if (!entry.is_object() || !is_unsigned_integer(stored) || stored.get<std::uint64_t>() != size) {
    entry = Json{{"sizeBytes", size}, {"viewed", Json::array()}};
  }
  return entry;
}

std::vector<Span> read_viewed_spans(const Json& value) {
  std::vector<Span> spans;
  if (!value.is_array()) return spans;
  for (const Json& element : value) {
    if (!element.is_array() || element.size() < 2 || !element[0].is_number() ||
        !element[1].is_number()) {
      continue;
    }
    spans.emplace_back(element[0].get<double>(), element[1].get<double>());
  }
  return spans;
}

std::vector<Span> merge_time_spans(std::vector<Span> spans, Span added) {
  spans.push_back(added);
  // Start order only, in the total order of doubles, equal starts keeping their order.
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return std::is_lt(std::strong_order(a.first, b.first));
  });
  std::vector<Span> merged;
  for (const auto& span : spans) {
    if (!merged.empty() && merged.back().second + 0.000001 >= span.first) {
      if (!std::isnan(span.second))
        merged.back().second = std::max(merged.back().second, span.second);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

std::optional<std::pair<fs::path, std::string>> split_folder_and_file(
    const std::string& media_path) {
  const fs::path path(media_path);
  const std::string name = path.filename().string();
  if (!path.has_parent_path() || name.empty() || name == "." || name == ".." ||
      !is_valid_utf8(name)) {
    return std::nullopt;
  }
  return std::pair{path.parent_path(), name};
}

void record_viewed_span(const std::string& media_path, double start, double end, double duration) {
  const auto split = split_folder_and_file(media_path);
  if (!split) return;
  const auto& [folder, file] = *split;
  std::error_code ec;
  const auto size = fs::file_size(folder / file, ec);
  if (ec) return;
  update_inspection_store(folder, [&](Json& store) {
    Json& entry = inspection_entry(store, file, static_cast<std::uint64_t>(size));
    entry["durationSec"] = std::isfinite(duration) ? Json(duration) : Json(nullptr);
    const auto present = read_viewed_spans(json_member(entry, "viewed"));
    const double from = std::isnan(start) ? 0 : std::max(start, 0.0);
    double to = std::isnan(end) ? duration : std::isnan(duration) ? end : std::min(end, duration);
    to = std::isnan(to) ? start : std::isnan(start) ? to : std::max(to, start);
    entry["viewed"] = spans_json(merge_time_spans(present, {from, to}));
  });
}

bool viewed_coverage(const Json& store, const std::string& file, std::uint64_t size) {
  const Json& entry = json_member(json_member(store, "files"), file);
  const Json& stored = json_member(entry, "sizeBytes");
  const Json& duration = json_member(entry, "durationSec");
  if (!entry.is_object() || !is_unsigned_integer(stored) || stored.get<std::uint64_t>() != size ||
      !duration.is_number()) {
    return false;
  }
  const double d = duration.get<double>();
  double covered = 0;
  for (const auto& [start, end] : read_viewed_spans(json_member(entry, "viewed"))) {
    if (start > covered + 0.000001) return false;
    if (!std::isnan(end)) covered = std::max(covered, end);
  }
  return covered >= d - std::min(d * 0.5, 1.0);
}

GridLayout quantize_to_grid(const std::vector<double>& values, double start, double step,
                            std::uint64_t max_index) {
  GridLayout layout;
  layout.end = start + static_cast<double>(max_index) * step;
  for (const double v : values) {
    const double k = std::ceil((v - start) / step - 0.5);
    std::uint64_t index = 0;
    if (k > 0) {
      index = k >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                          : static_cast<std::uint64_t>(k);
      index = std::min(index, max_index);
    }
    layout.counts.push_back(index);
    if (std::ceil((v - layout.end) / step - 0.5) > 0) layout.beyond_end = true;
  }
  return layout;
}

}  // namespace lq::agent

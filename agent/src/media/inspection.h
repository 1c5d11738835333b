// The viewing record beside the footage (".lumenquill/inspection.json"): per file, the stretches
// an assistant has been shown, the clip's duration and whether it was on an orientation sheet, all
// tied to the file's size. Also the reader the per-file stores beside the footage share and the
// grid arithmetic of the comparison sheet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_text.h"

namespace lq::agent {

inline constexpr std::string_view kInspectionFile = "inspection.json";
// A few hundred bytes a clip: far more than any real folder's records.
inline constexpr std::size_t kMaxInspectionBytes = 16u << 20;

using Span = std::pair<double, double>;

// A per-file store in the folder's ".lumenquill" (viewing records, transcripts, speech labels):
// the stored object when it has "version" the integer 1 and an object "files", else a fresh
// {"files": {}, "version": 1} (also for a file that is no regular file or holds more than
// `max_bytes`); every other top-level member is kept.
Json read_footage_store(const std::filesystem::path& folder, std::string_view name,
                        std::size_t max_bytes);

// The store, or a fresh {"files": {}, "version": 1} for anything unusable.
Json read_inspection_store(const std::filesystem::path& folder);
// One read-change-write of the store under the folder's store lock; failures are dropped, as a
// lost viewing record only means a clip is shown again.
void update_inspection_store(const std::filesystem::path& folder,
                             const std::function<void(Json&)>& change);
// The file's entry, started afresh when missing or made for another size.
Json& inspection_entry(Json& store, const std::string& file, std::uint64_t size);
std::vector<Span> read_viewed_spans(const Json& value);
std::vector<Span> merge_time_spans(std::vector<Span> spans, Span added);
// Records a stretch shown to the assistant and saves the store; failures are dropped.
void record_viewed_span(const std::string& media_path, double start, double end, double duration);
bool viewed_coverage(const Json& store, const std::string& file, std::uint64_t size);
// The media path's folder and plain file name.
std::optional<std::pair<std::filesystem::path, std::string>> split_folder_and_file(
    const std::string& media_path);

struct GridLayout {
  std::vector<std::uint64_t> counts;
  bool beyond_end = false;
  double end = 0;
};
GridLayout quantize_to_grid(const std::vector<double>& values, double start, double step,
                            std::uint64_t max_index);

}  // namespace lq::agent

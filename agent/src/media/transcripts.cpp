#include "media/transcripts.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <system_error>

#include "analysis/notes.h"
#include "analysis/sequence.h"
#include "analysis/store.h"
#include "common/helpers.h"
#include "media/media.h"
#include "wall_clock.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

// The entry of `file` when it was made for a file of `size_bytes`; else null.
const Json& entry_for_size(const Json& store, std::string_view file, std::uint64_t size_bytes) {
  const Json& entry = json_member(json_member(store, "files"), file);
  const Json& stored = json_member(entry, "sizeBytes");
  if (!is_unsigned_integer(stored) || stored.get<std::uint64_t>() != size_bytes) {
    static const Json none;
    return none;
  }
  return entry;
}

Json span_list(const std::vector<Span>& spans) {
  Json list = Json::array();
  for (const auto& [start, end] : spans) {
    list.push_back(Json::array({finite_or_null(start), finite_or_null(end)}));
  }
  return list;
}

// The entry that one run result puts into the store, `previous` being the stored entry made for
// the same size (null when there is none).
Json merged_entry(const Json& result, const Json& previous, std::optional<double> run_duration,
                  std::uint64_t now) {
  Json entry{{"savedAt", now}, {"sizeBytes", result["sizeBytes"]}};
  const Json& previous_duration = json_member(previous, "durationSec");
  if (run_duration) {
    entry["durationSec"] = finite_or_null(*run_duration);
  } else if (previous_duration.is_number()) {
    entry["durationSec"] = finite_or_null(previous_duration.get<double>());
  }
  if (json_member(result, "noAudio") == true) {
    entry["noAudio"] = true;
    entry["words"] = Json::array();
    entry["coverage"] = Json::array();
    return entry;
  }
  const std::vector<Span> fresh = collect_time_spans(json_member(result, "coverage"));
  const auto retranscribed = [&](const Json& word) {
    const Json& start = json_member(word, "start");
    if (!start.is_number()) return false;
    const double s = start.get<double>();
    return std::any_of(fresh.begin(), fresh.end(), [s](const Span& span) {
      return span.first - 0.000001 <= s && s < span.second;
    });
  };
  Json words = Json::array();
  const Json& old_words = json_member(previous, "words");
  if (old_words.is_array()) {
    for (const Json& word : old_words) {
      if (!retranscribed(word)) words.push_back(word);
    }
  }
  const Json& new_words = json_member(result, "words");
  if (new_words.is_array()) {
    for (const Json& word : new_words) words.push_back(word);
  }
  std::stable_sort(words.begin(), words.end(), [](const Json& a, const Json& b) {
    return std::is_lt(std::strong_order(number_or_zero(json_member(a, "start")),
                                        number_or_zero(json_member(b, "start"))));
  });
  entry["words"] = std::move(words);
  std::vector<Span> coverage = collect_time_spans(json_member(previous, "coverage"));
  for (const Span& span : fresh) coverage = merge_time_spans(std::move(coverage), span);
  entry["coverage"] = span_list(coverage);
  return entry;
}

}  // namespace

Json read_transcripts_store(const fs::path& folder) {
  return read_footage_store(folder, kTranscriptsFile, kMaxTranscriptsBytes);
}

std::string footage_transcript_status(const Json& store, std::string_view file,
                                      std::uint64_t size_bytes) {
  const Json& entry = json_member(json_member(store, "files"), file);
  if (entry.is_null()) return "none";
  const Json& stored = json_member(entry, "sizeBytes");
  if (!is_unsigned_integer(stored) || stored.get<std::uint64_t>() != size_bytes) return "changed";
  if (json_member(entry, "noAudio") == true) return "noAudio";
  const double duration = number_or_zero(json_member(entry, "durationSec"));
  double covered = 0;
  for (const auto& [start, end] : collect_time_spans(json_member(entry, "coverage"))) {
    if (start > covered + 0.001) return "partial";
    covered = std::max(covered, end);
  }
  // Coverage may stop up to half a second (half of a shorter file) before the end.
  return duration > 0 && covered >= duration - std::min(duration * 0.5, 0.5) ? "done" : "partial";
}

std::vector<Span> collect_time_spans(const Json& coverage) {
  std::vector<Span> spans;
  for (std::size_t index = 0; const auto span = next_coverage_span(coverage, index);) {
    spans.push_back(*span);
  }
  return spans;
}

Json source_transcript_page(const Json& store, std::string_view file, std::uint64_t size_bytes,
                            std::uint64_t start_index) {
  const std::string state = footage_transcript_status(store, file, size_bytes);
  const Json& entry = entry_for_size(store, file, size_bytes);
  const Json& stored_words = json_member(entry, "words");
  const std::uint64_t total = stored_words.is_array() ? stored_words.size() : 0;
  Json words = Json::array();
  for (const Json& word : json_page(stored_words, start_index, kTranscriptPageWords)) {
    Json page_word{{"sourceEnd", json_member(word, "end")},
                   {"sourceStart", json_member(word, "start")},
                   {"text", json_member(word, "text")}};
    if (const Json& speaker = json_member(word, "speaker"); speaker.is_string()) {
      page_word["speaker"] = speaker;
    }
    words.push_back(std::move(page_word));
  }
  Json coverage = Json::array();
  for (const auto& [start, end] : collect_time_spans(json_member(entry, "coverage"))) {
    coverage.push_back({{"sourceEnd", end}, {"sourceStart", start}});
  }
  const std::uint64_t next = start_index + words.size();
  return Json{{"coverage", std::move(coverage)},
              {"file", file},
              {"nextStartIndex", next < total ? Json(next) : Json(nullptr)},
              {"noAudio", state == "noAudio"},
              {"startIndex", start_index},
              {"state", state},
              {"totalWords", total},
              {"words", std::move(words)}};
}

std::optional<Json> footage_words_for_clips(const Json& store,
                                            const std::vector<SourceSizeEntry>& sources) {
  Json words = Json::array();
  Json coverage = Json::array();
  for (const auto& source : sources) {
    const Json& entry = entry_for_size(store, source.file, source.size_bytes);
    if (!entry.is_object()) continue;
    std::uint64_t k = 0;
    static const Json no_words = Json::array();
    const Json& stored = json_member(entry, "words");
    for (const Json& word : stored.is_array() ? stored : no_words) {
      const Json& text = json_member(word, "text");
      const Json& start = json_member(word, "start");
      const Json& end = json_member(word, "end");
      if (!text.is_string() || !start.is_number() || !end.is_number()) continue;
      const double s = start.get<double>();
      const double e = end.get<double>();
      if (!std::isfinite(s) || !std::isfinite(e) || !(e > s)) continue;
      Json used{{"id", source.source_id + ":" + std::to_string(k++)},
                {"sourceEnd", e},
                {"sourceId", source.source_id},
                {"sourceStart", s},
                {"text", text}};
      if (const Json& speaker = json_member(word, "speaker"); speaker.is_string()) {
        used["speaker"] = speaker;
      }
      words.push_back(std::move(used));
    }
    for (const auto& [start, end] : collect_time_spans(json_member(entry, "coverage"))) {
      coverage.push_back({{"sourceEnd", finite_or_null(end)},
                          {"sourceId", source.source_id},
                          {"sourceStart", finite_or_null(start)}});
    }
  }
  if (words.empty() && coverage.empty()) return std::nullopt;
  Json out{{"words", std::move(words)}};
  if (!coverage.empty()) out["coverage"] = std::move(coverage);
  return out;
}

std::optional<std::string> save_transcription_results(
    const fs::path& folder, const Json& results, const std::map<std::string, double>& durations) {
  if (!results.is_array()) return std::nullopt;
  const auto lock = StoreLock::acquire(folder);
  if (!lock) return lock.error();
  Json store = read_transcripts_store(folder);
  const std::uint64_t now = now_unix_ms();
  bool changed = false;
  for (const Json& result : results) {
    const Json& file = json_member(result, "file");
    const Json& size = json_member(result, "sizeBytes");
    if (!file.is_string() || !is_unsigned_integer(size)) continue;
    const std::string name = file.get<std::string>();
    const Json previous = entry_for_size(store, name, size.get<std::uint64_t>());
    const auto duration = durations.find(name);
    store["files"][name] = merged_entry(
        result, previous,
        duration == durations.end() ? std::nullopt : std::optional<double>(duration->second), now);
    changed = true;
  }
  if (!changed) return std::nullopt;
  return write_compact_store(folder, kTranscriptsFile, store);
}

std::optional<std::string> write_compact_store(const fs::path& folder, std::string_view name,
                                               const Json& store) {
  return write_footage_store_file(folder, name, write_json(store));
}

}  // namespace lq::agent

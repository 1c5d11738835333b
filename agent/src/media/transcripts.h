// The transcripts store beside the footage (".lumenquill/transcripts.json"): per video file, the
// words the application's transcription found and the spans it covered, valid only while the file
// keeps the size recorded with them. Reading, merging a transcription run's results, the status
// of one file, one page of its words and the words handed to new project clips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "media/inspection.h"

namespace lq::agent {

inline constexpr std::string_view kTranscriptsFile = "transcripts.json";
inline constexpr std::size_t kTranscriptPageWords = 200;
// Some 80 bytes a word: hundreds of hours of speech.
inline constexpr std::size_t kMaxTranscriptsBytes = 256u << 20;

// The stored document, or {"files": {}, "version": 1} for anything unusable. Never fails.
Json read_transcripts_store(const std::filesystem::path& folder);

// "none", "changed", "noAudio", "partial" or "done".
std::string footage_transcript_status(const Json& store, std::string_view file,
                                      std::uint64_t size_bytes);

// The spans of a "coverage" value, in list order; anything else gives none.
std::vector<Span> collect_time_spans(const Json& coverage);

// One page of a file's stored words for get_source_transcript.
Json source_transcript_page(const Json& store, std::string_view file, std::uint64_t size_bytes,
                            std::uint64_t start_index);

struct SourceSizeEntry {
  std::string source_id;
  std::string file;
  std::uint64_t size_bytes = 0;
};
// {"words", "coverage"?} for the sources whose stored entry matches their size, or nothing.
std::optional<Json> footage_words_for_clips(const Json& store,
                                            const std::vector<SourceSizeEntry>& sources);

// Merges a finished run's per-file results ({"file", "sizeBytes", "words", "coverage",
// "noAudio"?}) into the folder's store and writes it once, under the folder's store lock;
// `durations` are the run's own file durations by name. Writes nothing when every result is
// skipped; the system's text on failure.
std::optional<std::string> save_transcription_results(
    const std::filesystem::path& folder, const Json& results,
    const std::map<std::string, double>& durations);

// Writes a per-file store compactly to ".lumenquill/<name>" through a temporary file.
std::optional<std::string> write_compact_store(const std::filesystem::path& folder,
                                               std::string_view name, const Json& store);

}  // namespace lq::agent

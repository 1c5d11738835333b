// The footage analysis of a folder ("analysis.json" in the hidden ".lumenquill" folder beside the
// footage) and its readable report "analysis.md": where it lives, reading it as a loose JSON tree,
// writing both files through a temporary file and a rename, the stamp that every change takes.
// Also what every store file of the hidden folder shares: its bounded reader, its writer, and the
// lock that keeps the read-change-write of two tool-server processes from overlapping.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "file_io.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::size_t kMaxAnalysisBytes = 8'000'000;

// Footage often arrives in archives that keep links: a hidden folder that is a link would have
// every note written wherever it points.
inline constexpr std::string_view kLinkedStoreFolder =
    "The footage folder's .lumenquill is a link, not a folder, so Lumenquill saves nothing "
    "through it. Remove the link and retry.";
// A stray file of that name would otherwise surface as the system's "Not a directory".
inline constexpr std::string_view kFileStoreFolder =
    "The footage folder's .lumenquill is a file, not a folder, so Lumenquill saves nothing in "
    "it. Move the file away and retry.";

// The folder's hidden store folder (or `sub` inside it), made when missing; kLinkedStoreFolder when
// it or `sub` is a link, kFileStoreFolder when it is another kind of file, else the system's text.
Result<std::filesystem::path> footage_store_folder(const std::filesystem::path& folder,
                                                   std::string_view sub = {});

// A store file read whole: a regular file of at most `max_bytes`, never through a link, never
// waiting on a FIFO. What read_regular_file gives.
FileRead read_store_file(const std::filesystem::path& path, std::size_t max_bytes);

std::filesystem::path analysis_store_path(const std::filesystem::path& folder);

// The folder's analysis object; the new analysis {"clips": {}, "sequences": {}, "updatedAt": 0,
// "version": 1} when the file is missing (nothing is created); else the system's text,
// "Could not read <path>: <reader's text>" or "Unsupported footage analysis file"; the texts of
// footage_store_folder when the hidden folder is no folder.
Result<Json> read_analysis_store(const std::filesystem::path& folder);

// What a write of the analysis left on disk: "analysis.json" is always the new one; the report
// beside it may have failed, and then `report_error` says why.
struct AnalysisWrite {
  std::filesystem::path path;
  std::optional<std::string> report_error;
};

// Writes the analysis as indented JSON (at most kMaxAnalysisBytes, else "Footage analysis is too
// large" and nothing is written), then its report. Fails only when "analysis.json" was not
// replaced.
Result<AnalysisWrite> write_analysis_store(const std::filesystem::path& folder,
                                           const Json& analysis);

// Adds "reportError" to a tool's reply when the report could not be written, so the assistant
// learns that its save landed all the same.
void note_report_failure(Json& reply, const AnalysisWrite& written);

// Replaces `target` by `bytes` through a new temporary file beside it and a rename
// (os::replace_file); the system's text on failure.
std::optional<std::string> write_file_via_part(const std::filesystem::path& target,
                                               std::string_view bytes);

// Writes `bytes` as the file `name` of the folder's hidden store folder, made when missing, through
// write_file_via_part; the system's text on failure.
std::optional<std::string> write_footage_store_file(const std::filesystem::path& folder,
                                                    std::string_view name, std::string_view bytes);

// The stamp of a call that changes brief, clips or sequences: the clock in Unix ms, but always
// past the stored "updatedAt" (taken as 0 unless it is a non-negative integer).
std::uint64_t analysis_stamp(const Json& analysis);

// Holds the folder's store lock ("analysis.lock" in the hidden folder) until destroyed. Every
// read-change-write of a store file (analysis, viewing records, live view, transcripts) runs under
// it, so writers in other processes wait rather than overwrite each other's changes. One thread
// holds at most one at a time.
class StoreLock {
 public:
  // Creates the hidden folder when needed and waits for the lock; kLinkedStoreFolder or the
  // system's text on failure.
  static Result<StoreLock> acquire(const std::filesystem::path& folder);

 private:
  explicit StoreLock(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;  // closing it releases the lock
};

// The folder's analysis read under its lock, for one read-change-write: the caller changes
// `analysis` and writes it back before `lock` goes.
struct LockedAnalysis {
  StoreLock lock;
  Json analysis;
};
Result<LockedAnalysis> read_analysis_for_update(const std::filesystem::path& folder);

}  // namespace lq::agent

// Footage transcription runs: the application transcribes a footage folder's videos where they
// lie; the tool server picks the files, records each run in "footage-runs.json" in the bridge
// folder (shared by every tool-server process, read and written whole, last rename wins), asks
// the application to start it, and on the first status call after the run ended saves the words
// into the folder's transcripts store and forgets the run. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::string_view kFootageRunsFile = "footage-runs.json";
inline constexpr std::size_t kMaxFootageRunFiles = 300;

// The run records by run id; {} for a missing or damaged file. Never fails.
Json read_footage_runs();

// Sets the run's record, or removes it without one; the system's text on failure.
std::optional<std::string> record_footage_run(const std::string& run_id,
                                              const std::optional<Json>& run);

// True when the two folder texts name the same folder: their canonical paths when both resolve,
// else the texts, compared component by component ("/" and "\" both separate; empty components
// do not count).
bool same_footage_folder(std::string_view a, std::string_view b);

// The tool "transcribe_footage".
Result<Json> transcribe_footage(const Json& arguments);

// The folder form of "transcription_status", the wait already checked.
Result<Json> footage_run_status(const std::string& folder, double wait_sec);

}  // namespace lq::agent

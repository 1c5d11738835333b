// The speech check of a footage folder: which videos have somebody talking in them, and what kind
// of video the folder makes. Files without a reusable entry in the speech store are decoded by
// ffmpeg (up to six at a time) into a scratch folder, in chunks of at most 100, and each chunk's
// sound is measured by one run of the speech worker; the store is written once, after every chunk
// has succeeded. Blocking; called on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "common/json_text.h"
#include "media/footage_folder.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::size_t kSpeechChunkFiles = 100;
inline constexpr std::size_t kSpeechDecodeThreads = 6;

// The folders to look for the worker in (sidecar_dir in the running tool server); asked only
// when some file needs checking.
using ProgramFolders = std::function<Result<std::vector<std::filesystem::path>>()>;

// The summary {"clips": {label: [file names]}, "contentType", "speechShareOfLength",
// "talkingShareOfLength"}, or the sentence that ended the check (the store is then untouched).
Result<Json> check_speech(const std::filesystem::path& folder,
                          const std::vector<FolderVideoFile>& files,
                          const ProgramFolders& program_folders);

// The summary drawn from the store alone: labels, content type and shares of the files' length.
Json speech_check_summary(const Json& store, const std::vector<FolderVideoFile>& files);

}  // namespace lq::agent

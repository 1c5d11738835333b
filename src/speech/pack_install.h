// Installing the speech model pack and removing the engine's files. Pack files are fetched into
// "downloads", assembled in a staging folder, moved into a fresh pack folder by one rename and
// activated by replacing the receipt in one rename, so no half-installed pack is ever active and
// every verified file is kept for the next attempt.
#pragma once

#include <filesystem>
#include <vector>

#include "speech/local_engine.h"

namespace lq::speech {

// Both run on a blocking thread and give nothing, or the sentence.
Result<void> install_local_engine(const SpeechHost& host, LocalEngine& engine,
                                  const std::filesystem::path& engine_folder,
                                  const std::vector<PackFile>& files);
Result<void> remove_local_engine(const SpeechHost& host, LocalEngine& engine,
                                 const std::filesystem::path& engine_folder);

// Returning files of an interrupted or failed install to "downloads", and taking over the files of
// the installed or retired pack, so that the download step finds them complete.
using MovePair = std::pair<std::filesystem::path, std::filesystem::path>;
void return_staged_files(const SpeechHost& host, const std::filesystem::path& staging,
                         const std::filesystem::path& pack, std::vector<MovePair> moved);
void recover_stale_staging(const SpeechHost& host, const std::filesystem::path& engine_folder,
                           const std::vector<PackFile>& files);
void reuse_installed_files(const SpeechHost& host, const std::filesystem::path& engine_folder,
                           const std::vector<PackFile>& files);
void remove_retired_pack(const SpeechHost& host, const std::filesystem::path& engine_folder);

}  // namespace lq::speech

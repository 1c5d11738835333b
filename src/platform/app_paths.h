// Where the desktop application keeps its files on this platform. Every folder is resolved from the
// environment each time it is asked for, so tests can point XDG_* at their own folders. The folders
// under home throw std::runtime_error when neither $HOME nor the user database names a home folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "contract/app_folders.h"

namespace lq {

// $XDG_DATA_HOME/<id> (default ~/.local/share/<id>): the application data folder; also the local
// one.
std::filesystem::path app_data_dir();
std::filesystem::path app_local_data_dir();
// $XDG_CACHE_HOME/<id> (default ~/.cache/<id>).
std::filesystem::path app_cache_dir();
// "logs" in the local data folder.
std::filesystem::path app_log_dir();
// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();
std::filesystem::path home_dir();

// The XDG user folders ($XDG_CONFIG_HOME/user-dirs.dirs, with the usual defaults under home).
enum class UserFolder { kVideos, kMusic, kPictures, kDesktop, kDocuments, kDownloads };
std::filesystem::path user_folder(UserFolder folder);

}  // namespace lq

#include "platform/app_paths.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "contract/app_folders.h"

namespace lq {
namespace {

namespace fs = std::filesystem;

// Every folder here hangs off the home folder unless the environment names it.
fs::path found(std::optional<fs::path> folder) {
  if (folder) return std::move(*folder);
  throw std::runtime_error("could not find the home folder");
}

fs::path xdg_base(const char* name, const char* home_relative) {
  return found(xdg_base_folder(name, home_relative));
}

struct UserFolderName {
  std::string_view key;           // the variable of user-dirs.dirs
  std::string_view default_name;  // under home when the file does not name it
};

UserFolderName user_folder_name(UserFolder folder) {
  switch (folder) {
    case UserFolder::kVideos:
      return {"XDG_VIDEOS_DIR", "Videos"};
    case UserFolder::kMusic:
      return {"XDG_MUSIC_DIR", "Music"};
    case UserFolder::kPictures:
      return {"XDG_PICTURES_DIR", "Pictures"};
    case UserFolder::kDesktop:
      return {"XDG_DESKTOP_DIR", "Desktop"};
    case UserFolder::kDocuments:
      return {"XDG_DOCUMENTS_DIR", "Documents"};
    case UserFolder::kDownloads:
      return {"XDG_DOWNLOAD_DIR", "Downloads"};
  }
  throw std::logic_error("unknown user folder");
}

// One line of user-dirs.dirs: KEY="$HOME/name" or KEY="/absolute", with backslash escapes inside
// the quotes. Any other form is skipped, as the file's own tools do.
std::optional<fs::path> user_dirs_value(std::string_view line, std::string_view key) {
  const auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  line.remove_prefix(start);
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);

  std::string value;
  bool closed = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (line[i] == '"') {
      closed = true;
      break;
    } else {
      value += line[i];
    }
  }
  if (!closed) return std::nullopt;

  constexpr std::string_view kHome = "$HOME";
  if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    const std::string rest = value.substr(kHome.size());
    if (rest.find_first_not_of('/') == std::string::npos) return home_dir();
    return home_dir() / rest.substr(rest.find_first_not_of('/'));
  }
  if (value.starts_with('/')) return fs::path(value);
  return std::nullopt;
}

}  // namespace

fs::path home_dir() {
  return found(home_folder());
}

fs::path app_data_dir() {
  return found(app_data_folder());
}

fs::path app_local_data_dir() {
  return app_data_dir();
}

fs::path app_cache_dir() {
  return xdg_base("XDG_CACHE_HOME", ".cache") / kAppIdentifier;
}

fs::path app_log_dir() {
  return app_local_data_dir() / "logs";
}

fs::path temp_dir() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') return tmp;
  return "/tmp";
}

fs::path user_folder(UserFolder folder) {
  const auto [key, default_name] = user_folder_name(folder);
  std::ifstream file(xdg_base("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
  std::optional<fs::path> found;
  // The file is shell syntax, so a later line for the same key wins.
  for (std::string line; std::getline(file, line);) {
    if (auto value = user_dirs_value(line, key)) found = std::move(value);
  }
  return found ? *found : home_dir() / default_name;
}

}  // namespace lq

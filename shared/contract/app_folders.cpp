#include "app_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace lq {

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_base_folder(const char* variable,
                                                     const char* home_relative) {
  if (const char* value = std::getenv(variable); value != nullptr && *value == '/') return value;
  if (auto home = home_folder()) return *home / home_relative;
  return std::nullopt;
}

std::optional<std::filesystem::path> app_data_folder() {
  if (auto base = xdg_base_folder("XDG_DATA_HOME", ".local/share")) return *base / kAppIdentifier;
  return std::nullopt;
}

}  // namespace lq

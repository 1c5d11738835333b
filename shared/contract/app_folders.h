// The folders both programs must agree on: the desktop application and the tool server meet in one
// application data folder, so they resolve it by the same rules (XDG base folders, home from $HOME
// or the user database).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace lq {

inline constexpr std::string_view kAppIdentifier = "com.harrowmint.lumenquill";

// $HOME when it is absolute, else the user database's home folder; none when neither names one.
std::optional<std::filesystem::path> home_folder();

// An XDG base folder: the variable when it holds an absolute path (the XDG rules say a relative one
// is invalid and must be ignored), else the folder under home.
std::optional<std::filesystem::path> xdg_base_folder(const char* variable,
                                                     const char* home_relative);

// $XDG_DATA_HOME/<identifier>, default ~/.local/share/<identifier>.
std::optional<std::filesystem::path> app_data_folder();

}  // namespace lq

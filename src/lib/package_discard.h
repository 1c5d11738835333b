// Removing an import folder that the pages could not adopt. Only a direct child of the import root
// ("imported-projects" in the application data folder) may go.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lq {

std::filesystem::path import_root(const std::filesystem::path& app_data);

// Nothing, or "Invalid import directory." / the system's text; nothing is removed before the checks
// pass, and links inside are removed, never followed.
std::optional<std::string> discard_import_folder(const std::string& directory,
                                                 const std::filesystem::path& root);

}  // namespace lq

// Removing an import folder that the pages could not adopt. Only a direct child of the import root
// ("imported-projects" in the application data folder) may go.
#pragma once

#include <filesystem>
#include <string>

#include "result.h"

namespace lq {

std::filesystem::path import_root(const std::filesystem::path& app_data);

// `directory` resolved (links followed), when it is a direct child of the resolved `root`; else
// "Invalid import directory." or the system's text for a path that cannot be resolved.
Result<std::filesystem::path> resolve_import_folder(const std::string& directory,
                                                    const std::filesystem::path& root);

// Nothing, or "Invalid import directory." / the system's text; nothing is removed before the checks
// pass, and links inside are removed, never followed.
Result<void> discard_import_folder(const std::string& directory, const std::filesystem::path& root);

}  // namespace lq

// Adding the custom fonts an imported package carries to the user's own fonts, under the labels the
// project gives them, each checked against its id first. Nothing is rolled back: fonts stored
// before a failure stay, and a later restore finds them present.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "fonts/custom_fonts.h"
#include "result.h"

namespace lq {

// Checks one package font against its id and stores it, its kind taken from its first bytes.
Result<CustomFont> add_package_font(const std::filesystem::path& fonts_folder, std::string_view id,
                                    std::string_view label, std::string_view bytes);

// Nothing, or the first failure met; `directory` must be a direct child of `import_root`.
Result<void> restore_package_fonts(const std::string& directory,
                                   const std::map<std::string, std::string>& labels,
                                   const std::filesystem::path& import_root,
                                   const std::filesystem::path& fonts_folder);

}  // namespace lq

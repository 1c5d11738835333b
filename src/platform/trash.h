// The user's trash (the freedesktop Trash here; the Recycle Bin on Windows): a file moved there can
// be restored by the user from the file manager.
#pragma once

#include <filesystem>

#include "result.h"

namespace lq::platform {

// Moves one file to the trash; the reason when the system refuses.
Result<void> move_to_trash(const std::filesystem::path& path);

}  // namespace lq::platform

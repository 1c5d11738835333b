// The updater's check: reads the update manifest from the configured endpoint and offers its
// update when it is newer than the running version. The manifest is a JSON object with "version",
// "url" (the installer), "signature" (Base64 of the installer's minisign signature file) and the
// optional "notes" and "pub_date".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "updates/update_cache.h"

namespace lq {

struct UpdateCheckSettings {
  std::string endpoint;
  std::string running_version;
  std::optional<std::filesystem::path> ca_file;
  long timeout_seconds = 15;
};

// The offered update, or none when the manifest's version is not newer. Throws UpdateError with the
// client's or the manifest's failure.
std::optional<UpdateHandle> check_for_update(const UpdateCheckSettings& settings);

}  // namespace lq

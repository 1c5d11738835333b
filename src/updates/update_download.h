// The download of an offered update's installer into the update cache: resumed with a range
// request when a part is left from an earlier attempt, accepted without network access when a
// verified installer is already there, checked against its minisign signature before it may be
// renamed to "installer.exe", with progress reported through the page's channel.
// Failures throw UpdateError with the sentence the pages show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>

#include "net/resumable_transfer.h"
#include "updates/update_cache.h"

namespace lq {

// One progress message: {"downloaded": n, "total": t or null}.
using UpdateProgressSink =
    std::function<void(std::uint64_t downloaded, std::optional<std::uint64_t> total)>;

// Sends a message only when the whole percent (or, with an unknown total, the 4 MiB step) changed.
class DownloadProgress {
 public:
  explicit DownloadProgress(UpdateProgressSink sink) : sink_(std::move(sink)) {}
  void report(std::uint64_t downloaded, std::optional<std::uint64_t> total);

 private:
  UpdateProgressSink sink_;
  std::optional<std::uint64_t> last_key_;
};

struct UpdateDownloadSettings {
  // Certificates trusted in place of the system's (a test server's own authority).
  std::optional<std::filesystem::path> ca_file;
};

void download_update_installer(const std::filesystem::path& folder, const UpdateOffer& offer,
                               const std::string& key, DownloadProgress& progress,
                               const UpdateDownloadSettings& settings, const UpdateWarn& warn);

}  // namespace lq

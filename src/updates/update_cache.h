// The update cache: the folder "updates" of the local data folder, where the installer of an
// offered update waits between its download and its install, across restarts. It holds
// "download.json" (which offer the files belong to), "installer.part" (a download in progress) and
// "installer.exe" (the complete installer, only ever renamed from the part after its minisign
// signature passed). This module owns those names, the record, the shared `UpdateCache` state, the
// signature check and the start-up check that keeps or cleans what an earlier run left.
// Failures throw UpdateError with the sentence the pages show.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lq {

struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The start of the sentence of a download that could not be written; the system's reason follows.
inline constexpr std::string_view kUpdateSaveFailed = "Could not save the update download: ";

inline constexpr std::string_view kUpdateCacheFolder = "updates";
inline constexpr std::string_view kDownloadRecordFile = "download.json";
inline constexpr std::string_view kInstallerPartFile = "installer.part";
inline constexpr std::string_view kInstallerFile = "installer.exe";

// Receives the module's warnings ("[updates] ..."); the shell logs them.
using UpdateWarn = std::function<void(const std::string&)>;

struct UpdateOffer {
  std::string version, url, signature;
};

// What the updater's check offers: the update's version, installer address and signature text
// (Base64 of a minisign signature file), with its release notes and date.
struct UpdateHandle {
  std::string version;
  std::string url;
  std::string signature;
  std::string notes;
  std::optional<std::string> date;

  UpdateOffer offer() const { return {version, url, signature}; }
};

struct CachedDownload {
  std::string version, url, signature;
  std::optional<std::uint64_t> total;

  // All three texts equal byte for byte.
  bool belongs_to(const UpdateOffer& offer) const {
    return version == offer.version && url == offer.url && signature == offer.signature;
  }
};

// One per process. `ready` holds the update whose installer this run downloaded and verified;
// `downloading` is set while a download (or the start-up clean-up) works in the folder.
struct UpdateCache {
  std::mutex ready_mutex;
  std::optional<UpdateHandle> ready;
  std::atomic<bool> downloading{false};
};

// "updates" in the local data folder; throws UpdateError with the resolver's text.
std::filesystem::path update_cache_dir();

// The configured key text, or UpdateError("This build has no update key") when there is none.
std::string update_public_key(const std::string& configured);

std::optional<CachedDownload> read_cached_download(const std::filesystem::path& folder);
// Indented JSON, written in place. Throws "Could not save the update download: <error>".
void write_cached_download(const std::filesystem::path& folder, const CachedDownload& record);
// A missing file is no error; another failure is only warned about.
void remove_cache_file(const std::filesystem::path& path, const UpdateWarn& warn);

// The bytes of "installer.exe" once the record describes `offer` and the file passes its signature
// check (a file that fails is removed).
std::string verify_cached_installer(const std::filesystem::path& folder, const UpdateOffer& offer,
                                    const std::string& key, const UpdateWarn& warn);
void verify_update_signature(std::string_view bytes, const std::string& signature,
                             const std::string& key, const std::string& expected_version);

// "v1.9.1" -> 1, 9, 1; pieces that are not decimal numbers count as 0. Lists compare with
// std::vector's ordering (a prefix is the smaller).
std::vector<std::uint64_t> version_numbers(std::string_view text);

// Start-up: removes the copies earlier installs ran from; keeps the rest of the folder when its
// record names a version newer than `running_version`, else removes the three files. Holds
// `downloading` while it works and leaves the folder alone when a download already holds it. A
// folder that cannot be resolved or does not exist is left alone.
void check_update_cache(const std::function<std::filesystem::path()>& folder,
                        std::string_view running_version, UpdateCache& cache,
                        const UpdateWarn& warn);

}  // namespace lq

#include "lib/package_export.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "file_io.h"
#include "json_reading.h"
#include "lib/atomic_write.h"
#include "lib/custom_fonts.h"
#include "lib/package_jobs.h"
#include "lib/zip_writer.h"
#include "os_error.h"

namespace lq {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProtectedTarget =
    "Choose a destination that does not replace project media.";

struct OpenedMedia {
  std::string entry;
  FileDescriptor fd;
  std::uint64_t size = 0;
  timespec modified{};
};

struct ReadFont {
  std::string id;
  std::string bytes;
};

std::optional<fs::path> canonical_or_none(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved;
}

// Descriptors the rest of the application may hold while an export keeps its media open.
constexpr rlim_t kSpareDescriptors = 1'024;

// Every media file stays open until it is copied, so a project of many files needs more descriptors
// than the usual soft limit of 1,024: the soft limit is raised towards the hard one when short.
void allow_open_files(std::size_t files) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const rlim_t wanted = static_cast<rlim_t>(files) + kSpareDescriptors;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The text must be JSON; nothing of it is kept, so the reader builds no values.
std::optional<std::string> check_json_text(const std::string& text) {
  try {
    const nlohmann::json discarded = nlohmann::json::parse(
        text, [](int, nlohmann::json::parse_event_t, nlohmann::json&) { return false; });
    static_cast<void>(discarded);
  } catch (const nlohmann::json::exception& error) {
    return json_error_text(error);
  }
  return std::nullopt;
}

// Removes the temporary archive unless it was moved onto the target.
class TemporaryArchive {
 public:
  explicit TemporaryArchive(UniqueTemporary file) : file_(std::move(file)) {}
  ~TemporaryArchive() {
    if (!moved_) ::unlink(file_.path.c_str());
  }
  TemporaryArchive(const TemporaryArchive&) = delete;
  TemporaryArchive& operator=(const TemporaryArchive&) = delete;
  int fd() const { return file_.fd.get(); }
  int close() { return file_.fd.close(); }
  const fs::path& path() const { return file_.path; }
  void moved() { moved_ = true; }

 private:
  UniqueTemporary file_;
  bool moved_ = false;
};

std::optional<std::string> check_request(const PackageExportRequest& request) {
  const bool complete = request.kind == "complete";
  const bool project_only =
      request.kind == "project-only" && request.assets.empty() && request.font_ids.empty();
  if ((!complete && !project_only) || request.project_json.size() > kMaxPackageProjectBytes) {
    return "Invalid project package.";
  }
  if (auto error = check_json_text(request.project_json)) return error;
  if (auto error = check_media_entries(request.assets)) return error;
  if (request.assets.size() + request.font_ids.size() > kMaxPackageAssets) {
    return "Too many assets in this project.";
  }
  return std::nullopt;
}

// Moves the finished archive onto the target; with `no_overwrite` an existing target stays.
int move_onto(const fs::path& from, const fs::path& to, bool no_overwrite) {
  if (!no_overwrite) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system without the no-replace rename: a hard link fails just the same on an existing
  // name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::optional<std::string> pack_package(const PackageExportRequest& request,
                                        const fs::path& fonts_folder,
                                        const std::atomic<bool>& canceled,
                                        std::shared_ptr<Channel> channel) {
  if (auto error = check_request(request)) return error;
  const std::optional<fs::path> target = canonical_or_none(request.target);
  if (target) {
    for (const std::string& path : request.protected_paths) {
      if (canonical_or_none(path) == target) return std::string(kProtectedTarget);
    }
  }

  allow_open_files(request.assets.size());
  std::uint64_t total = 0;
  std::vector<OpenedMedia> media;
  media.reserve(request.assets.size());
  for (const PackageAsset& asset : request.assets) {
    if (auto error = check_transfer_canceled(canceled)) return error;
    const std::optional<fs::path> resolved = canonical_or_none(asset.path);
    if (!resolved) {
      return "Cannot find media: " + asset.path + ". Locate it first, or export Project only.";
    }
    if (target && resolved == target) return std::string(kProtectedTarget);
    FileDescriptor fd(::open(resolved->c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.is_open()) return os_error_text(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return os_error_text(errno);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (!add_checked(total, size)) return "Project is too large";
    media.push_back({asset.entry, std::move(fd), size, info.st_mtim});
  }
  std::vector<ReadFont> fonts;
  for (const std::string& id : request.font_ids) {
    if (auto error = check_transfer_canceled(canceled)) return error;
    auto bytes = read_font_for_package(fonts_folder, id);
    if (!bytes) return bytes.error();
    if (!add_checked(total, bytes.value().size())) return "Project is too large";
    fonts.push_back({id, std::move(bytes).value()});
  }

  // A root ("/") is its own parent: it names no folder to write the package into.
  const fs::path target_path(request.target);
  const fs::path folder = target_path.parent_path();
  if (folder.empty() || !target_path.has_relative_path()) return "Choose a valid export folder";
  std::optional<TemporaryArchive> archive;
  try {
    archive.emplace(create_unique_temporary(folder));
  } catch (const AtomicWriteError& error) {
    return unique_name_error_text(error);
  }

  StoredZipWriter zip(archive->fd());
  if (auto error = zip.add_entry("project.json", request.project_json)) return error;
  TransferProgress progress(std::move(channel), total);
  progress.start();
  std::vector<PackageEntry> entries;
  for (OpenedMedia& file : media) {
    if (auto error = zip.begin_entry(file.entry, file.size)) return error;
    FdSource source(file.fd.get());
    auto digest = copy_verified(source, zip, file.size, canceled, progress);
    if (!digest) return digest.error();
    if (auto error = zip.end_entry()) return error;
    struct stat after {};
    if (::fstat(file.fd.get(), &after) != 0) return os_error_text(errno);
    if (static_cast<std::uint64_t>(after.st_size) != file.size ||
        !same_time(after.st_mtim, file.modified)) {
      return "A media file changed during export. Try again.";
    }
    entries.push_back({file.entry, file.size, std::move(digest).value()});
    file.fd.close();
  }
  for (const ReadFont& font : fonts) {
    const std::string entry = font_entry_name(font.id);
    if (auto error = zip.begin_entry(entry, font.bytes.size())) return error;
    BytesSource source(font.bytes);
    auto digest = copy_verified(source, zip, font.bytes.size(), canceled, progress);
    if (!digest) return digest.error();
    if (auto error = zip.end_entry()) return error;
    entries.push_back({entry, font.bytes.size(), std::move(digest).value()});
  }
  if (auto error =
          zip.add_entry("manifest.json", manifest_text(request.kind, entries, request.font_ids))) {
    return error;
  }
  if (auto error = zip.finish()) return error;
  if (::fsync(archive->fd()) != 0) return os_error_text(errno);
  if (const int error = archive->close()) return os_error_text(error);
  if (auto error = check_transfer_canceled(canceled)) return error;
  if (const int error = move_onto(archive->path(), request.target, request.no_overwrite)) {
    return os_error_text(error);
  }
  archive->moved();
  return std::nullopt;
}

}  // namespace lq

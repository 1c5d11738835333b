#include "packages/package_export.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "file_io.h"
#include "fonts/custom_fonts.h"
#include "json_reading.h"
#include "os/files.h"
#include "os_error.h"
#include "packages/package_jobs.h"
#include "packages/zip_library.h"
#include "platform/atomic_write.h"

namespace lq {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProtectedTarget =
    "Choose a destination that does not replace project media.";

struct OpenedMedia {
  std::string entry;
  FileDescriptor fd;
  std::uint64_t size = 0;
  os::FileTime modified;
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
constexpr std::uint64_t kSpareDescriptors = 1'024;

// Every media file stays open until it is copied, so a project of many files needs more descriptors
// than the usual soft limit of 1,024: the soft limit is raised towards the hard one when short.
void allow_open_files(std::size_t files) {
  os::allow_open_descriptors(static_cast<std::uint64_t>(files) + kSpareDescriptors);
}

// The text must be JSON; nothing of it is kept, so the reader builds no values.
Result<void> check_json_text(const std::string& text) {
  try {
    const nlohmann::json discarded = nlohmann::json::parse(
        text, [](int, nlohmann::json::parse_event_t, nlohmann::json&) { return false; });
    static_cast<void>(discarded);
  } catch (const nlohmann::json::exception& error) {
    return Failure{json_error_text(error)};
  }
  return {};
}

// Removes the temporary archive unless it was moved onto the target.
class TemporaryArchive {
 public:
  explicit TemporaryArchive(UniqueTemporary file) : file_(std::move(file)) {}
  ~TemporaryArchive() {
    if (!moved_) os::remove_file(file_.path);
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

Result<void> check_request(const PackageExportRequest& request) {
  const bool complete = request.kind == "complete";
  const bool project_only =
      request.kind == "project-only" && request.assets.empty() && request.font_ids.empty();
  if ((!complete && !project_only) || request.project_json.size() > kMaxPackageProjectBytes) {
    return Failure{"Invalid project package."};
  }
  if (auto checked = check_json_text(request.project_json); !checked) return checked;
  if (auto checked = check_media_entries(request.assets); !checked) return checked;
  if (request.assets.size() + request.font_ids.size() > kMaxPackageAssets) {
    return Failure{"Too many assets in this project."};
  }
  return {};
}

// Moves the finished archive onto the target; with `no_overwrite` an existing target stays.
int move_onto(const fs::path& from, const fs::path& to, bool no_overwrite) {
  if (!no_overwrite) return os::rename_file(from, to);
  const int error = os::rename_no_replace(from, to);
  if (error != EINVAL) return error;
  // A file system without the no-replace rename: a hard link fails just the same on an existing
  // name.
  if (const int link_error = os::link_file(from, to)) return link_error;
  os::remove_file(from);
  return 0;
}

// Every entry is dated 1980-01-01 00:00 in MS-DOS form, so that a package's bytes depend on its
// contents alone.
constexpr zip_uint16_t kDosDate = 0x0021;
constexpr zip_uint16_t kDosTime = 0;
// Archive bytes gathered before each write to the temporary file.
constexpr std::size_t kOutputBufferBytes = 262'144;

std::string libzip_text(zip_error_t& error) {
  std::string text = libzip().error_strerror(&error);
  libzip().error_fini(&error);
  return text;
}

struct ZipDiscard {
  void operator()(zip_t* zip) const { libzip().discard(zip); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

// What the archive's callbacks share while libzip writes it.
struct ExportState {
  const std::atomic<bool>& canceled;
  TransferProgress& progress;
  std::vector<PackageEntry> entries;
  // libzip only learns that a callback failed; the reason, in the words the user sees, waits here.
  std::optional<std::string> failure;
};

// One libzip source served by our own code. The object outlives the archive, so FREE has nothing to
// release.
class ZipCallbacks {
 public:
  virtual ~ZipCallbacks() { libzip().error_fini(&error_); }
  ZipCallbacks(const ZipCallbacks&) = delete;
  ZipCallbacks& operator=(const ZipCallbacks&) = delete;

  static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& callbacks = *static_cast<ZipCallbacks*>(self);
    if (command == ZIP_SOURCE_ERROR) return libzip().error_to_data(&callbacks.error_, data, length);
    if (command == ZIP_SOURCE_FREE) return 0;
    return callbacks.handle(data, length, command);
  }

 protected:
  explicit ZipCallbacks(ExportState& state) : state_(state) { libzip().error_init(&error_); }
  virtual zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) = 0;

  zip_int64_t failed(std::string text, int zip_code, int system_error = 0) {
    if (!state_.failure) state_.failure = std::move(text);
    libzip().error_set(&error_, zip_code, system_error);
    return -1;
  }
  zip_int64_t unsupported() {
    libzip().error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
    return -1;
  }
  zip_int64_t stat(void* data, zip_uint64_t length, std::uint64_t size) {
    // libzip's ZIP_SOURCE_GET_ARGS, written out: the macro calls zip_error_set by name.
    if (length < sizeof(zip_stat_t)) {
      libzip().error_set(&error_, ZIP_ER_INVAL, 0);
      return -1;
    }
    auto* st = static_cast<zip_stat_t*>(data);
    libzip().stat_init(st);
    st->valid = ZIP_STAT_SIZE;
    st->size = size;
    return sizeof(zip_stat_t);
  }
  // Moves what fits of `bytes` into libzip's buffer.
  static zip_int64_t serve(std::string_view& bytes, void* data, zip_uint64_t length) {
    const std::size_t n = std::min<std::uint64_t>(length, bytes.size());
    std::memcpy(data, bytes.data(), n);
    bytes.remove_prefix(n);
    return static_cast<zip_int64_t>(n);
  }

  ExportState& state_;
  zip_error_t error_;
};

// The archive as libzip writes it: into the temporary file the caller created and will rename, so
// nothing but that one file ever exists beside the target. It starts empty.
class ArchiveOutput final : public ZipCallbacks {
 public:
  ArchiveOutput(ExportState& state, int fd) : ZipCallbacks(state), fd_(fd) {}

 private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) override {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_READ:
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_TELL:
        return 0;  // an empty archive has nothing to read
      case ZIP_SOURCE_COMMIT_WRITE:
        return flush();
      case ZIP_SOURCE_SEEK:
        return libzip().source_seek_compute_offset(0, 0, data, length, &error_) < 0 ? -1 : 0;
      case ZIP_SOURCE_STAT:
        return stat(data, length, end_);
      case ZIP_SOURCE_BEGIN_WRITE:
        pending_.clear();
        position_ = end_ = 0;
        return seek_file();
      case ZIP_SOURCE_WRITE:
        pending_.append(static_cast<const char*>(data), length);
        position_ += length;
        end_ = std::max(end_, position_);
        if (pending_.size() >= kOutputBufferBytes && flush() != 0) return -1;
        return static_cast<zip_int64_t>(length);
      case ZIP_SOURCE_SEEK_WRITE: {
        if (flush() != 0) return -1;
        const zip_int64_t offset =
            libzip().source_seek_compute_offset(position_, end_, data, length, &error_);
        if (offset < 0) return -1;
        position_ = static_cast<std::uint64_t>(offset);
        return seek_file();
      }
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(position_);
      // The caller removes the temporary file whatever happened.
      case ZIP_SOURCE_ROLLBACK_WRITE:
      case ZIP_SOURCE_REMOVE:
        pending_.clear();
        return 0;
      default:
        return unsupported();
    }
  }

  zip_int64_t flush() {
    if (const int error = write_all(fd_, pending_)) {
      return failed(os_error_text(error), ZIP_ER_WRITE, error);
    }
    pending_.clear();
    return 0;
  }
  zip_int64_t seek_file() {
    if (const int error = os::seek_to(fd_, position_)) {
      return failed(os_error_text(error), ZIP_ER_SEEK, error);
    }
    return 0;
  }

  int fd_;
  std::string pending_;
  std::uint64_t position_ = 0;
  std::uint64_t end_ = 0;
};

// A media file or font whose bytes libzip pulls through the verified copy, so that each is read and
// hashed once; its digest joins the manifest's entries when its last byte was checked and `after`,
// if given, found nothing wrong.
class CopiedEntry final : public ZipCallbacks {
 public:
  CopiedEntry(ExportState& state, std::string name, std::unique_ptr<CopySource> source,
              std::uint64_t size, std::function<Result<void>()> after)
      : ZipCallbacks(state),
        name_(std::move(name)),
        source_(std::move(source)),
        size_(size),
        after_(std::move(after)) {}

 private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) override {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      case ZIP_SOURCE_STAT:
        return stat(data, length, size_);
      case ZIP_SOURCE_OPEN:
        copy_.emplace(*source_, size_, state_.canceled, state_.progress);
        return 0;
      case ZIP_SOURCE_READ:
        return read(data, length);
      case ZIP_SOURCE_CLOSE:
        return 0;
      default:
        return unsupported();
    }
  }

  zip_int64_t read(void* data, zip_uint64_t length) {
    while (pending_.empty() && !finished_) {
      auto bytes = copy_->next();
      if (!bytes) return failed(bytes.error(), ZIP_ER_READ);
      pending_ = bytes.value();
      if (!pending_.empty()) continue;
      if (after_) {
        if (auto checked = after_(); !checked) return failed(checked.error(), ZIP_ER_READ);
      }
      state_.entries.push_back({name_, size_, copy_->hex_digest()});
      finished_ = true;
    }
    return serve(pending_, data, length);
  }

  std::string name_;
  std::unique_ptr<CopySource> source_;
  std::uint64_t size_;
  std::function<Result<void>()> after_;
  std::optional<VerifiedCopy> copy_;
  std::string_view pending_;
  bool finished_ = false;
};

// The manifest, written last: its text holds the digests of the entries before it, so it is made
// when libzip first asks about it, once they were all read.
class ManifestEntry final : public ZipCallbacks {
 public:
  ManifestEntry(ExportState& state, std::function<std::string()> make)
      : ZipCallbacks(state), make_(std::move(make)) {}

 private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) override {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      case ZIP_SOURCE_STAT:
        return stat(data, length, text().size());
      case ZIP_SOURCE_OPEN:
        unread_ = text();
        return 0;
      case ZIP_SOURCE_READ:
        return serve(unread_, data, length);
      case ZIP_SOURCE_CLOSE:
        return 0;
      default:
        return unsupported();
    }
  }

  const std::string& text() {
    if (!text_) text_ = make_();
    return *text_;
  }

  std::function<std::string()> make_;
  std::optional<std::string> text_;
  std::string_view unread_;
};

// A new, empty archive written through `output`.
Result<ZipArchive> open_archive(ZipCallbacks& output) {
  zip_error_t error;
  libzip().error_init(&error);
  zip_source_t* source = libzip().source_function_create(&ZipCallbacks::call, &output, &error);
  if (source == nullptr) return Failure{libzip_text(error)};
  ZipArchive zip(libzip().open_from_source(source, ZIP_TRUNCATE, &error));
  if (!zip) {
    libzip().source_free(source);
    return Failure{libzip_text(error)};
  }
  libzip().error_fini(&error);
  return zip;
}

// Adds one stored entry, dated and without permissions as every entry of a package. Names are
// UTF-8 (media keep their file names, which may be in any script), and are marked so, as readers
// take unmarked names for code page 437. The archive takes `source` even when adding fails.
Result<void> add_entry(zip_t* zip, const std::string& name, zip_source_t* source) {
  if (source == nullptr) return Failure{libzip().strerror(zip)};
  const zip_int64_t index = libzip().file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    libzip().source_free(source);
    return Failure{libzip().strerror(zip)};
  }
  const auto entry = static_cast<zip_uint64_t>(index);
  if (libzip().set_file_compression(zip, entry, ZIP_CM_STORE, 0) != 0 ||
      libzip().file_set_dostime(zip, entry, kDosTime, kDosDate, 0) != 0 ||
      libzip().file_set_external_attributes(zip, entry, 0, ZIP_OPSYS_DOS, 0) != 0) {
    return Failure{libzip().strerror(zip)};
  }
  return {};
}

Result<void> add_callbacks(zip_t* zip, const std::string& name, ZipCallbacks& callbacks) {
  return add_entry(zip, name, libzip().source_function(zip, &ZipCallbacks::call, &callbacks));
}

}  // namespace

Result<void> pack_package(const PackageExportRequest& request, const fs::path& fonts_folder,
                          const std::atomic<bool>& canceled, ProgressSend progress_send) {
  if (auto checked = check_request(request); !checked) return checked;
  if (auto usable = usable_libzip(); !usable) return Failure{usable.error()};
  const std::optional<fs::path> target = canonical_or_none(request.target);
  if (target) {
    for (const std::string& path : request.protected_paths) {
      if (canonical_or_none(path) == target) return Failure{std::string(kProtectedTarget)};
    }
  }

  allow_open_files(request.assets.size());
  std::uint64_t total = 0;
  std::vector<OpenedMedia> media;
  media.reserve(request.assets.size());
  for (const PackageAsset& asset : request.assets) {
    if (auto checked = check_transfer_canceled(canceled); !checked) return checked;
    const std::optional<fs::path> resolved = canonical_or_none(asset.path);
    if (!resolved) {
      return Failure{"Cannot find media: " + asset.path +
                     ". Locate it first, or export Project only."};
    }
    if (target && resolved == target) return Failure{std::string(kProtectedTarget)};
    auto [fd, open_error] = os::open_file(*resolved, os::kReadOnly);
    if (open_error != 0) return Failure{os_error_text(open_error)};
    const os::FileFacts facts = os::open_file_facts(fd.get());
    if (!facts.ok()) return Failure{os_error_text(facts.error)};
    if (!add_checked(total, facts.size)) return Failure{"Project is too large"};
    media.push_back({asset.entry, std::move(fd), facts.size, facts.modified});
  }
  std::vector<ReadFont> fonts;
  for (const std::string& id : request.font_ids) {
    if (auto checked = check_transfer_canceled(canceled); !checked) return checked;
    auto bytes = read_font_for_package(fonts_folder, id);
    if (!bytes) return Failure{bytes.error()};
    if (!add_checked(total, bytes.value().size())) return Failure{"Project is too large"};
    fonts.push_back({id, std::move(bytes).value()});
  }

  // A root ("/") is its own parent: it names no folder to write the package into.
  const fs::path target_path(request.target);
  const fs::path folder = target_path.parent_path();
  if (folder.empty() || !target_path.has_relative_path())
    return Failure{"Choose a valid export folder"};
  std::optional<TemporaryArchive> archive;
  try {
    archive.emplace(create_unique_temporary(folder));
  } catch (const AtomicWriteError& error) {
    return Failure{unique_name_error_text(error)};
  }

  TransferProgress progress(std::move(progress_send), total);
  ExportState state{canceled, progress, {}, std::nullopt};
  // The callbacks outlive the archive, which calls them until it is closed or discarded.
  std::vector<std::unique_ptr<ZipCallbacks>> callbacks;
  callbacks.push_back(std::make_unique<ArchiveOutput>(state, archive->fd()));
  auto opened = open_archive(*callbacks.back());
  if (!opened) return Failure{opened.error()};
  ZipArchive zip = std::move(opened).value();

  if (auto checked = add_entry(zip.get(), "project.json",
                               libzip().source_buffer(zip.get(), request.project_json.data(),
                                                      request.project_json.size(), 0));
      !checked) {
    return checked;
  }
  for (OpenedMedia& file : media) {
    auto check = [&file]() -> Result<void> {
      const os::FileFacts after = os::open_file_facts(file.fd.get());
      if (!after.ok()) return Failure{os_error_text(after.error)};
      if (after.size != file.size || after.modified != file.modified) {
        return Failure{"A media file changed during export. Try again."};
      }
      file.fd.close();
      return {};
    };
    callbacks.push_back(std::make_unique<CopiedEntry>(
        state, file.entry, std::make_unique<FdSource>(file.fd.get()), file.size, check));
    if (auto checked = add_callbacks(zip.get(), file.entry, *callbacks.back()); !checked)
      return checked;
  }
  for (const ReadFont& font : fonts) {
    const std::string entry = font_entry_name(font.id);
    callbacks.push_back(std::make_unique<CopiedEntry>(
        state, entry, std::make_unique<BytesSource>(font.bytes), font.bytes.size(), nullptr));
    if (auto checked = add_callbacks(zip.get(), entry, *callbacks.back()); !checked) return checked;
  }
  callbacks.push_back(std::make_unique<ManifestEntry>(
      state, [&]() { return manifest_text(request.kind, state.entries, request.font_ids); }));
  if (auto checked = add_callbacks(zip.get(), "manifest.json", *callbacks.back()); !checked)
    return checked;

  progress.start();
  if (libzip().close(zip.get()) != 0) {
    return Failure{state.failure ? *std::move(state.failure)
                                 : std::string(libzip().strerror(zip.get()))};
  }
  static_cast<void>(zip.release());  // closing freed it
  if (const int error = os::sync_file(archive->fd())) return Failure{os_error_text(error)};
  if (const int error = archive->close()) return Failure{os_error_text(error)};
  if (auto checked = check_transfer_canceled(canceled); !checked) return checked;
  if (const int error = move_onto(archive->path(), request.target, request.no_overwrite)) {
    return Failure{os_error_text(error)};
  }
  archive->moved();
  return {};
}

}  // namespace lq

#include "packages/package_import.h"

#include <zip.h>

#include <cerrno>
#include <set>
#include <vector>

#include "file_io.h"
#include "json_reading.h"
#include "os/files.h"
#include "os_error.h"
#include "packages/package_format.h"
#include "packages/package_jobs.h"
#include "packages/zip_library.h"
#include "platform/atomic_write.h"
#include "text/unicode_text.h"

namespace lq {

namespace fs = std::filesystem;

namespace {

constexpr zip_int64_t kMaxArchiveEntries = kMaxPackageAssets + 2;
constexpr std::size_t kMaxTargetUtf16 = 260;
constexpr std::string_view kImportFolderPattern = ".tmpXXXXXX";
constexpr std::string_view kInvalidManifest = "Invalid package manifest.";
constexpr std::string_view kUnexpectedFiles = "The package contains unexpected files.";
constexpr std::string_view kNotAPackage = "This is not a Lumenquill project package.";
constexpr std::string_view kNoRoom = "There is not enough free space to import this package.";

struct ZipClose {
  void operator()(zip_t* archive) const { libzip().discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipClose>;

struct ZipFileClose {
  void operator()(zip_file_t* file) const { libzip().fclose(file); }
};
using ArchiveFile = std::unique_ptr<zip_file_t, ZipFileClose>;

struct ManifestAsset {
  std::string entry;
  std::uint64_t size = 0;
  std::string sha256;
};

struct Manifest {
  std::string kind;
  std::vector<ManifestAsset> assets;
  std::size_t font_ids = 0;
};

std::string archive_error_text(zip_t* archive) {
  return libzip().error_strerror(libzip().get_error(archive));
}

std::string damaged_media(std::string_view entry) {
  return "Damaged media in the package: " + std::string(entry);
}

// An archive entry as a source of the verified copy: libzip fails a read whose bytes run past the
// entry or whose checksum is wrong. A wrong checksum is bytes damaged since they were packed, and
// is said as such rather than as the library's bare "CRC error".
class EntrySource : public CopySource {
 public:
  EntrySource(zip_file_t* file, std::string_view entry) : file_(file), entry_(entry) {}
  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    const zip_int64_t n = libzip().fread(file_, buffer, capacity);
    if (n < 0) {
      zip_error_t* error = libzip().file_get_error(file_);
      if (libzip().error_code_zip(error) == ZIP_ER_CRC) return Failure{damaged_media(entry_)};
      return Failure{libzip().error_strerror(error)};
    }
    return static_cast<std::size_t>(n);
  }

 private:
  zip_file_t* file_;
  std::string_view entry_;
};

Result<std::string> read_package_text(zip_t* archive, const char* name) {
  const zip_int64_t index = libzip().name_locate(archive, name, 0);
  zip_stat_t st;
  libzip().stat_init(&st);
  if (index < 0 || libzip().stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
    return Failure{"The package is missing " + std::string(name) + "."};
  }
  if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxPackageManifestBytes) {
    return Failure{"Package metadata is too large."};
  }
  ArchiveFile file(libzip().fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!file) return Failure{archive_error_text(archive)};
  std::string text;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const zip_int64_t n = libzip().fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return Failure{libzip().error_strerror(libzip().file_get_error(file.get()))};
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
    if (text.size() > kMaxPackageManifestBytes) return Failure{"Package metadata is too large."};
  }
  if (!is_valid_utf8(text)) return Failure{"stream did not contain valid UTF-8"};
  return text;
}

// Members are required once each with their types; an unsigned number may not be negative or
// fractional.
bool read_unsigned(const nlohmann::json& value, std::uint64_t& out) {
  if (!value.is_number_unsigned()) return false;
  out = value.get<std::uint64_t>();
  return true;
}

Result<Manifest> parse_manifest(const std::string& text) {
  // The parser keeps the last of two equal keys, so repeats are caught while it reads.
  bool duplicate = false;
  nlohmann::json json;
  try {
    std::vector<std::set<std::string>> keys;
    json = nlohmann::json::parse(
        text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          using Event = nlohmann::json::parse_event_t;
          if (depth > kMaxJsonDepth) return false;
          if (event == Event::object_start) keys.emplace_back();
          if (event == Event::object_end && !keys.empty()) keys.pop_back();
          if (event == Event::key && !keys.empty() &&
              !keys.back().insert(parsed.get<std::string>()).second) {
            duplicate = true;
          }
          return true;
        });
  } catch (const nlohmann::json::exception&) {
    return Failure{std::string(kInvalidManifest)};
  }
  if (duplicate || !json.is_object()) return Failure{std::string(kInvalidManifest)};
  const auto format = json.find("format");
  const auto version = json.find("version");
  const auto kind = json.find("kind");
  const auto assets = json.find("assets");
  const auto font_ids = json.find("fontIds");
  std::uint64_t version_number = 0;
  if (format == json.end() || !format->is_string() || version == json.end() ||
      !read_unsigned(*version, version_number) || version_number > UINT32_MAX ||
      kind == json.end() || !kind->is_string() || assets == json.end() || !assets->is_array() ||
      font_ids == json.end() || !font_ids->is_array()) {
    return Failure{std::string(kInvalidManifest)};
  }
  Manifest manifest;
  for (const auto& id : *font_ids) {
    if (!id.is_string()) return Failure{std::string(kInvalidManifest)};
  }
  manifest.font_ids = font_ids->size();
  for (const auto& asset : *assets) {
    ManifestAsset read;
    const auto entry = asset.is_object() ? asset.find("entry") : asset.end();
    const auto size = asset.is_object() ? asset.find("size") : asset.end();
    const auto sha = asset.is_object() ? asset.find("sha256") : asset.end();
    if (!asset.is_object() || entry == asset.end() || !entry->is_string() || size == asset.end() ||
        !read_unsigned(*size, read.size) || sha == asset.end() || !sha->is_string()) {
      return Failure{std::string(kInvalidManifest)};
    }
    read.entry = entry->get<std::string>();
    read.sha256 = sha->get<std::string>();
    manifest.assets.push_back(std::move(read));
  }
  if (format->get<std::string>() != kPackageFormat || version_number != kPackageVersion) {
    return Failure{"This project package requires a newer version of Lumenquill."};
  }
  manifest.kind = kind->get<std::string>();
  const bool complete = manifest.kind == "complete" && manifest.assets.size() <= kMaxPackageAssets;
  const bool project_only =
      manifest.kind == "project-only" && manifest.assets.empty() && manifest.font_ids == 0;
  if (!complete && !project_only) return Failure{std::string(kInvalidManifest)};
  return manifest;
}

// The project's own media paths: those entries may be unpacked under a shorter name.
std::set<std::string> referenced_sources(const std::string& project_json) {
  std::set<std::string> paths;
  bool too_deep = false;
  const auto project = nlohmann::json::parse(project_json, json_depth_limit(too_deep), false);
  if (project.is_discarded() || too_deep) return paths;
  static const nlohmann::json::json_pointer kSources("/transcript/sources");
  static const nlohmann::json::json_pointer kMedia("/transcript/media/sourcePath");
  if (project.contains(kSources) && project.at(kSources).is_array()) {
    for (const auto& source : project.at(kSources)) {
      if (source.is_object() && source.contains("sourcePath") && source["sourcePath"].is_string()) {
        paths.insert(source["sourcePath"].get<std::string>());
      }
    }
  }
  if (project.contains(kMedia) && project.at(kMedia).is_string()) {
    paths.insert(project.at(kMedia).get<std::string>());
  }
  return paths;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // one per character...
    if ((byte & 0xF8) == 0xF0) ++units;  // ...and a second for those beyond U+FFFF
  }
  return units;
}

// "source-<i>.<ext>" with the extension of the entry's last component, if it has one.
std::string short_source_name(std::string_view entry, std::size_t position) {
  const std::string_view last = entry.substr(entry.rfind('/') + 1);
  const auto dot = last.rfind('.');
  std::string name = "source-" + std::to_string(position);
  if (dot != std::string_view::npos && dot > 0) name += "." + std::string(last.substr(dot + 1));
  return name;
}

// Where each asset lands, relative to the import folder, by the length its full path will have.
std::vector<std::string> relative_targets(const Manifest& manifest,
                                          const std::set<std::string>& sources,
                                          const fs::path& import_root) {
  const std::string folder_text = (import_root / kImportFolderPattern).string() + "/";
  std::vector<std::string> targets;
  for (std::size_t i = 0; i < manifest.assets.size(); ++i) {
    const std::string& entry = manifest.assets[i].entry;
    const bool long_source =
        sources.contains(entry) && utf16_length(folder_text + entry) > kMaxTargetUtf16;
    targets.push_back(long_source ? "media/" + short_source_name(entry, i) : entry);
  }
  return targets;
}

// Two entries that would land on one file (a shortened name meeting another entry's name, or
// names that differ only in letter case on a file system that folds case) would leave a verified
// digest describing a file it no longer matches.
bool targets_collide(const std::vector<std::string>& targets) {
  std::set<std::string> seen;
  for (const std::string& target : targets) {
    if (!seen.insert(to_lower(target)).second) return true;
  }
  return false;
}

Result<void> check_entries(zip_t* archive, const Manifest& manifest, std::uint64_t& total) {
  std::set<std::string> allowed = {"manifest.json", "project.json"};
  for (const ManifestAsset& asset : manifest.assets) {
    if (!is_valid_media_entry(asset.entry) || allowed.contains(asset.entry) ||
        asset.sha256.size() != 64) {
      return Failure{"Invalid or duplicate package media name."};
    }
    allowed.insert(asset.entry);
    const zip_int64_t index = libzip().name_locate(archive, asset.entry.c_str(), 0);
    zip_stat_t st;
    libzip().stat_init(&st);
    if (index < 0 || libzip().stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
      return Failure{"Missing media: " + asset.entry};
    }
    const std::string_view name = st.name != nullptr ? st.name : "";
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    const bool has_mode =
        libzip().file_get_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, &system,
                                              &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX;
    const bool is_link = has_mode && ((attributes >> 16) & 0xF000) == 0xA000;
    if (!(st.valid & ZIP_STAT_SIZE) || st.size != asset.size || name.ends_with('/') ||
        name.ends_with('\\') || is_link) {
      return Failure{"Invalid package media file."};
    }
    if (!add_checked(total, asset.size)) return Failure{"Package size overflow"};
  }
  const zip_int64_t count = libzip().get_num_entries(archive, 0);
  if (count != static_cast<zip_int64_t>(allowed.size()))
    return Failure{std::string(kUnexpectedFiles)};
  std::set<std::string> seen;
  for (zip_int64_t i = 0; i < count; ++i) {
    ArchiveFile file(libzip().fopen_index(archive, static_cast<zip_uint64_t>(i), 0));
    if (!file) return Failure{archive_error_text(archive)};
    const char* name = libzip().get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr) return Failure{std::string(kUnexpectedFiles)};
    if (!allowed.contains(name) || !seen.insert(name).second) {
      return Failure{"The package contains duplicate or unexpected files."};
    }
  }
  return {};
}

// The import folder: removed with everything in it unless the import succeeds.
class ImportFolder {
 public:
  explicit ImportFolder(fs::path path) : path_(std::move(path)) {}
  ~ImportFolder() {
    if (!kept_) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  ImportFolder(const ImportFolder&) = delete;
  ImportFolder& operator=(const ImportFolder&) = delete;
  const fs::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

Result<fs::path> create_import_folder(const fs::path& root) {
  try {
    return make_unique_name(
        root, [](const fs::path& candidate) { return os::make_directory(candidate, 0755); });
  } catch (const AtomicWriteError& error) {
    return Failure{unique_name_error_text(error)};
  }
}

Result<void> unpack_entry(zip_t* archive, const ManifestAsset& asset, const fs::path& target,
                          const std::atomic<bool>& canceled, TransferProgress& progress) {
  ArchiveFile file(libzip().fopen(archive, asset.entry.c_str(), 0));
  if (!file) return Failure{archive_error_text(archive)};
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Failure{os_error_text(ec.value())};
  auto [out, open_error] = os::open_file(target, os::write_new(0644));
  if (open_error != 0) return Failure{os_error_text(open_error)};
  EntrySource source(file.get(), asset.entry);
  FdSink sink(out.get());
  auto digest = copy_verified(source, sink, asset.size, canceled, progress);
  if (!digest) return Failure{digest.error()};
  if (digest.value() != asset.sha256) return Failure{damaged_media(asset.entry)};
  if (const int error = os::sync_file(out.get())) return Failure{os_error_text(error)};
  if (const int error = out.close()) return Failure{os_error_text(error)};
  return {};
}

}  // namespace

void to_json(nlohmann::json& json, const ImportResult& result) {
  json = nlohmann::json{{"directory", result.directory},
                        {"kind", result.kind},
                        {"paths", result.paths},
                        {"projectJson", result.project_json}};
}

Result<ImportResult> unpack_package(const fs::path& package, const fs::path& import_root,
                                    const std::atomic<bool>& canceled, ProgressSend progress_send) {
  if (auto usable = usable_libzip(); !usable) return Failure{usable.error()};
  // Opened without waiting, so a FIFO or a device named like a package is refused instead of
  // holding the import until something writes to it.
  const os::OpenedDescriptor opened =
      os::open_descriptor(package, os::OpenMode{.nonblocking = true});
  if (opened.fd < 0) return Failure{os_error_text(opened.error)};
  if (const os::FileFacts facts = os::open_file_facts(opened.fd); !facts.ok() || !facts.regular) {
    os::close_descriptor(opened.fd);
    return Failure{facts.ok() ? std::string(kNotAPackage) : os_error_text(facts.error)};
  }
  int zip_status = 0;
  Archive archive(libzip().fdopen(opened.fd, ZIP_RDONLY | ZIP_CHECKCONS, &zip_status));
  if (!archive) {
    os::close_descriptor(opened.fd);
    return Failure{std::string(kNotAPackage)};
  }
  if (libzip().get_num_entries(archive.get(), 0) > kMaxArchiveEntries) {
    return Failure{"Too many files in this package."};
  }
  auto manifest_text = read_package_text(archive.get(), "manifest.json");
  if (!manifest_text) return Failure{manifest_text.error()};
  auto manifest = parse_manifest(manifest_text.value());
  if (!manifest) return Failure{manifest.error()};
  auto project_json = read_package_text(archive.get(), "project.json");
  if (!project_json) return Failure{project_json.error()};

  std::uint64_t total = 0;
  if (auto checked = check_entries(archive.get(), manifest.value(), total); !checked)
    return Failure{checked.error()};
  const std::vector<std::string> targets =
      relative_targets(manifest.value(), referenced_sources(project_json.value()), import_root);
  if (targets_collide(targets)) {
    return Failure{"Two files of this package would be unpacked to the same place."};
  }

  if (auto checked = check_transfer_canceled(canceled); !checked) return Failure{checked.error()};
  std::error_code ec;
  fs::create_directories(import_root, ec);
  if (ec) return Failure{os_error_text(ec.value())};
  // The declared sizes are what the copy holds each entry to, so their total is what unpacking
  // can write: a package that would fill the disk is refused before its first byte.
  const fs::space_info space = fs::space(import_root, ec);
  if (ec) return Failure{os_error_text(ec.value())};
  if (total > space.available) return Failure{std::string(kNoRoom)};
  auto created = create_import_folder(import_root);
  if (!created) return Failure{created.error()};
  ImportFolder folder(std::move(created).value());

  TransferProgress progress(std::move(progress_send), total);
  progress.start();
  ImportResult result{.project_json = std::move(project_json).value(),
                      .kind = manifest.value().kind,
                      .directory = folder.path().string()};
  for (std::size_t i = 0; i < manifest.value().assets.size(); ++i) {
    const ManifestAsset& asset = manifest.value().assets[i];
    const fs::path target = folder.path() / targets[i];
    if (auto checked = unpack_entry(archive.get(), asset, target, canceled, progress); !checked) {
      return Failure{checked.error()};
    }
    result.paths[asset.entry] = target.string();
  }
  if (auto checked = check_transfer_canceled(canceled); !checked) return Failure{checked.error()};
  folder.keep();
  return result;
}

}  // namespace lq

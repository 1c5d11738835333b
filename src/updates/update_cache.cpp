#include "updates/update_cache.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "crypto/minisign.h"
#include "file_io.h"
#include "net/download_helpers.h"
#include "os_error.h"
#include "platform/app_paths.h"
#include "platform/installer.h"
#include "text/unicode_text.h"

namespace lq {
namespace {

std::string strip_v(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  return std::string(text);
}

// Base64 text that must decode to UTF-8 text: the form in which both the key and the signature
// travel.
std::string decoded_text(const std::string& base64) {
  std::string text;
  try {
    text = decode_base64(base64);
  } catch (const MinisignError& error) {
    throw UpdateError(std::string("The update signature is not valid base64: ") + error.what());
  }
  if (!is_valid_utf8(text)) throw UpdateError("The update signature is not text");
  return text;
}

}  // namespace

std::filesystem::path update_cache_dir() {
  try {
    return app_local_data_dir() / kUpdateCacheFolder;
  } catch (const std::exception& error) {
    throw UpdateError(error.what());
  }
}

std::string update_public_key(const std::string& configured) {
  if (configured.empty()) throw UpdateError("This build has no update key");
  return configured;
}

std::optional<CachedDownload> read_cached_download(const std::filesystem::path& folder) {
  const FileRead file = read_whole_file(folder / kDownloadRecordFile);
  if (!file.ok()) return std::nullopt;
  const auto json = nlohmann::json::parse(file.bytes, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  CachedDownload record;
  for (auto [key, field] : {std::pair{"version", &record.version}, std::pair{"url", &record.url},
                            std::pair{"signature", &record.signature}}) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  const auto total = json.find("total");
  if (total != json.end() && !total->is_null()) {
    if (!total->is_number_unsigned()) return std::nullopt;
    record.total = total->get<std::uint64_t>();
  }
  return record;
}

void write_cached_download(const std::filesystem::path& folder, const CachedDownload& record) {
  // The record's members keep their own order, which an ordered_json writes as inserted.
  const nlohmann::ordered_json fields = {
      {"version", record.version},
      {"url", record.url},
      {"signature", record.signature},
      {"total", record.total ? nlohmann::ordered_json(*record.total) : nlohmann::ordered_json()}};
  const std::string text = fields.dump(2);
  std::ofstream out(folder / kDownloadRecordFile, std::ios::binary | std::ios::trunc);
  const int opened = errno;
  if (!out) throw UpdateError(std::string(kUpdateSaveFailed) + os_error_text(opened));
  out << text;
  out.flush();
  if (!out) throw UpdateError(std::string(kUpdateSaveFailed) + os_error_text(errno));
}

void remove_cache_file(const std::filesystem::path& path, const UpdateWarn& warn) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error && error != std::errc::no_such_file_or_directory && warn) {
    warn("[updates] could not remove " + path.string() + ": " + io_error_text(error));
  }
}

std::string verify_cached_installer(const std::filesystem::path& folder, const UpdateOffer& offer,
                                    const std::string& key, const UpdateWarn& warn) {
  const auto record = read_cached_download(folder);
  if (!record || !record->belongs_to(offer)) {
    throw UpdateError("The downloaded update is not the one on offer. Check for updates again.");
  }
  FileRead file = read_whole_file(folder / kInstallerFile);
  if (!file.ok()) {
    throw UpdateError("The downloaded update is missing: " + os_error_text(file.error));
  }
  try {
    verify_update_signature(file.bytes, record->signature, key, offer.version);
  } catch (const UpdateError&) {
    remove_cache_file(folder / kInstallerFile, warn);
    throw;
  }
  return std::move(file.bytes);
}

void verify_update_signature(std::string_view bytes, const std::string& signature,
                             const std::string& key, const std::string& expected_version) {
  MinisignPublicKey public_key;
  try {
    public_key = parse_minisign_public_key(decoded_text(key));
  } catch (const MinisignError& error) {
    throw UpdateError(std::string("The update key is unusable: ") + error.what());
  }
  MinisignSignature parsed;
  try {
    parsed = parse_minisign_signature(decoded_text(signature));
  } catch (const MinisignError& error) {
    throw UpdateError(std::string("The update signature is unusable: ") + error.what());
  }
  try {
    verify_minisign(bytes, parsed, public_key);
  } catch (const MinisignError& error) {
    throw UpdateError(std::string("The update failed its signature check: ") + error.what());
  }
  std::string_view comment = parsed.trusted_comment;
  while (true) {
    const std::size_t tab = comment.find('\t');
    const std::string_view piece = comment.substr(0, tab);
    if (piece.starts_with("version:")) {
      const std::string_view signed_version = piece.substr(8);
      if (strip_v(signed_version) != strip_v(expected_version)) {
        throw UpdateError("The update was signed for version " + std::string(signed_version) +
                          ", not " + expected_version);
      }
      return;
    }
    if (tab == std::string_view::npos) return;
    comment.remove_prefix(tab + 1);
  }
}

std::vector<std::uint64_t> version_numbers(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  std::vector<std::uint64_t> numbers;
  while (true) {
    const std::size_t dot = text.find('.');
    std::string_view piece = text.substr(0, dot);
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    numbers.push_back(
        !piece.empty() && error == std::errc() && end == piece.data() + piece.size() ? value : 0);
    if (dot == std::string_view::npos) return numbers;
    text.remove_prefix(dot + 1);
  }
}

void check_update_cache(const std::function<std::filesystem::path()>& folder_of,
                        std::string_view running_version, UpdateCache& cache,
                        const UpdateWarn& warn) {
  std::filesystem::path folder;
  try {
    folder = folder_of();
  } catch (const std::exception&) {
    return;
  }
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return;
  // A download that already runs owns the folder; the clean-up never deletes under it.
  if (cache.downloading.exchange(true)) return;
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = false; }
  } release{cache.downloading};
  // The copies earlier installs ran from are never used again, whatever the folder keeps.
  std::vector<std::filesystem::path> run_copies;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(platform::kInstallerRunPrefix)) {
      run_copies.push_back(entry.path());
    }
  }
  for (const auto& copy : run_copies) remove_cache_file(copy, warn);
  if (const auto record = read_cached_download(folder)) {
    if (version_numbers(record->version) > version_numbers(running_version)) return;
  }
  for (const auto name : {kDownloadRecordFile, kInstallerPartFile, kInstallerFile}) {
    remove_cache_file(folder / name, warn);
  }
}

}  // namespace lq

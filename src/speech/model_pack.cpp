#include "speech/model_pack.h"

#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <set>

#include "file_io.h"
#include "os/files.h"
#include "platform/app_paths.h"
#include "speech/names.h"

namespace lq::speech {
namespace {

struct PackRow {
  std::string_view name;
  std::string_view system_subfolder;  // inside the system model folder
  std::string_view sha256;
  std::uint64_t size;
};

// The English model of the recogniser as Debian's pocketsphinx-en-us 0.8+5prealpha+1-15 ships it:
// the acoustic model's files, the language model and the pronunciation dictionary.
constexpr std::array<PackRow, 9> kPackTable = {{
    {"feat.params", "en-us", "9f8058c107ebbc42abef6d39c67c6aedbcf60ac371332e550994e12a0392cb02",
     230},
    {"mdef", "en-us", "2360f9a86889c1cfee8bd618a0269387911e5fb2920a594f506b18b8c79683b0", 2959176},
    {"means", "en-us", "832019e32cac12eb318964f96f469034acb12d0348eeddc3831831a100cb4dd4", 838732},
    {"noisedict", "en-us", "7295b07df2c204c4f87c6782b6be1a3859d7006d4e3864181c955d6dab105a33", 56},
    {"sendump", "en-us", "8c9564c0d5bef69ca9d9bf1014abe162f071644cf02cf1fa8a483c3dc165a7a8",
     1969024},
    {"transition_matrices", "en-us",
     "c1f7f28ea43177be734be1f88bd7f1b9a853d0e660f8599c67c6eaeca8bb539a", 2080},
    {"variances", "en-us", "b00d696f85e96834fc10f8e5f06428d8c4db6bffdbe5845b6f69bf6efbc48fa5",
     838732},
    {"en-us.lm.bin", "", "db21d0642286677699e6dbc859d2e5395570222361999387ce60f6e1d01995d6",
     27114385},
    {"cmudict-en-us.dict", "", "9de99dd2a24b63c653c1c30ab39388d05185cae36d0875f15c319b4ad6dc43af",
     3272051},
}};

constexpr std::string_view kInvalidReceipt = "Invalid installed model receipt";
constexpr std::string_view kNotThisBuild = "Installed model does not match this build";

std::string parse_error_text(const nlohmann::json::parse_error& error) {
  // The reader's own words, with the place it stopped.
  return std::string(error.what()) + " at byte " + std::to_string(error.byte);
}

}  // namespace

std::string PackFile::file_name() const {
  return std::filesystem::path(local_path).filename().string();
}

std::uint64_t Receipt::installed_bytes() const {
  std::uint64_t sum = 0;
  for (const auto& [key, size] : files) sum += size;
  return sum;
}

std::vector<PackFile> pack_files(const PackSource& source) {
  std::vector<PackFile> files;
  for (const auto& row : kPackTable) {
    PackFile file;
    file.local_path = std::string(kSpeechModelFolder) + "/" + std::string(row.name);
    if (source.base_url) file.url = *source.base_url + "/" + std::string(row.name);
    file.system_path = source.system_folder / row.system_subfolder / row.name;
    file.sha256 = row.sha256;
    file.size = row.size;
    files.push_back(std::move(file));
  }
  return files;
}

std::uint64_t pack_total_bytes(const std::vector<PackFile>& files) {
  std::uint64_t sum = 0;
  for (const auto& file : files) sum += file.size;
  return sum;
}

bool is_safe_pack_name(std::string_view name) {
  return name != "." && is_safe_name_form(name);
}

Result<std::filesystem::path> local_engine_root() {
  try {
    return app_local_data_dir() / "local-transcription";
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

std::string write_receipt(const Receipt& receipt) {
  nlohmann::ordered_json json;
  json["version"] = receipt.version;
  json["directory"] = receipt.directory;
  json["files"] = nlohmann::ordered_json::object();
  for (const auto& [key, size] : receipt.files) json["files"][key] = size;
  return json.dump();
}

Result<Receipt> parse_receipt(std::string_view text) {
  // The reader refuses a key given twice at the top level, where the receipt's meaning lies.
  std::set<std::string> seen;
  std::optional<std::string> duplicate;
  int depth = 0;
  const nlohmann::json::parser_callback_t watch =
      [&](int level, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::object_start) ++depth;
        if (event == nlohmann::json::parse_event_t::object_end) --depth;
        if (event == nlohmann::json::parse_event_t::key && level == 1 && depth == 1 &&
            !seen.insert(parsed.get<std::string>()).second) {
          duplicate = parsed.get<std::string>();
        }
        return true;
      };
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text, watch);
  } catch (const nlohmann::json::parse_error& error) {
    return Failure{parse_error_text(error)};
  }
  if (duplicate) return Failure{"duplicate field `" + *duplicate + "`"};
  if (!json.is_object()) return Failure{"invalid type: expected struct Receipt"};
  Receipt receipt;
  for (const char* key : {"version", "directory", "files"}) {
    if (!json.contains(key)) return Failure{std::string("missing field `") + key + "`"};
  }
  if (!json["version"].is_string() || !json["directory"].is_string() ||
      !json["files"].is_object()) {
    return Failure{"invalid type in the receipt"};
  }
  receipt.version = json["version"].get<std::string>();
  receipt.directory = json["directory"].get<std::string>();
  for (const auto& [key, size] : json["files"].items()) {
    if (!size.is_number_unsigned()) return Failure{"invalid size of `" + key + "`"};
    receipt.files[key] = size.get<std::uint64_t>();
  }
  return receipt;
}

Result<Receipt> read_receipt(const std::filesystem::path& file) {
  const FileRead read = read_whole_file(file);
  if (!read.ok()) return Failure{file_read_error_text(read)};
  return parse_receipt(read.bytes);
}

bool is_file_at(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

PackCheck verify_installed_pack(const std::filesystem::path& engine, std::string_view version,
                                const std::vector<PackFile>& files) {
  auto receipt = read_receipt(engine / kReceiptFile);
  if (!receipt) return PackInvalid{receipt.error()};
  const Receipt& active = receipt.value();
  if (!is_safe_pack_name(active.directory) || !is_safe_pack_name(active.version)) {
    return PackInvalid{std::string(kInvalidReceipt)};
  }
  if (active.version != version) return PackOtherVersion{};
  for (const auto& file : files) {
    const auto listed = active.files.find(file.receipt_key());
    if (listed == active.files.end() || listed->second != file.size) {
      return PackInvalid{std::string(kNotThisBuild)};
    }
    const auto installed = engine / "packs" / active.directory / file.receipt_key();
    std::error_code error;
    if (!std::filesystem::is_regular_file(installed, error) ||
        std::filesystem::file_size(installed, error) != listed->second || error) {
      return PackDamaged{};
    }
  }
  return std::move(receipt).value();
}

WorkerLookup local_worker_path(const Result<std::filesystem::path>& resource_folder) {
  if (!resource_folder) return Failure{resource_folder.error()};
  auto path = resource_folder.value() / "resources" / "offline-speech-host" / "offline-speech-host";
  if (!is_file_at(path)) return WorkerNotShipped{};
  return path;
}

}  // namespace lq::speech

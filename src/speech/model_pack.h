// The speech model pack on disk: the engine folder ("local-transcription" in the application's
// local data folder), the built-in table of pack files with their sizes and SHA-256 digests, the
// receipt "active.json" that names the active pack folder, the safe-name rule for every folder
// name taken from a receipt, the installed-pack check and the lookup of the shipped worker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "contract/speech_pack.h"
#include "result.h"

namespace lq::speech {

inline constexpr std::string_view kReceiptFile = "active.json";
inline constexpr std::string_view kNextReceiptFile = "active.next.json";
inline constexpr std::string_view kStagingPrefix = ".staging-";
inline constexpr std::string_view kRetiredFolder = "full";

// Where the pack's files come from: an HTTPS folder (its address without the file names, and the
// certificates a test trusts in place of the system's), or a folder of this machine holding the
// files by the same names (the system's recogniser model).
struct PackSource {
  std::optional<std::string> base_url;
  std::optional<std::filesystem::path> ca_file;
  std::filesystem::path system_folder;
};

struct PackFile {
  std::string local_path;  // "pocketsphinx/<file name>"
  std::string url;         // empty when the pack comes from a folder of this machine
  std::filesystem::path system_path;
  std::string sha256;
  std::uint64_t size = 0;

  std::string receipt_key() const { return "models/" + local_path; }
  std::string file_name() const;
};

struct Receipt {
  std::string version;
  std::string directory;
  std::map<std::string, std::uint64_t> files;

  std::uint64_t installed_bytes() const;
};

// The pack table expanded for `source`, in table order.
std::vector<PackFile> pack_files(const PackSource& source);
std::uint64_t pack_total_bytes(const std::vector<PackFile>& files);

// 1 to 128 bytes of ASCII letters, digits, "-", "." and "_", without "..", and not "." alone (a
// receipt naming "." would make its pack folder packs/ itself).
bool is_safe_pack_name(std::string_view name);

// "<local data folder>/local-transcription", or the platform's sentence.
Result<std::filesystem::path> local_engine_root();

// Compact JSON with the keys version, directory, files in that order.
std::string write_receipt(const Receipt& receipt);
// Needs all three keys and refuses a key given twice; the parser's text on failure.
Result<Receipt> parse_receipt(std::string_view text);
// Reads and parses a receipt file; the I/O or parser text on failure.
Result<Receipt> read_receipt(const std::filesystem::path& file);

struct PackDamaged {};
struct PackOtherVersion {};
struct PackInvalid {
  std::string text;
};
using PackCheck = std::variant<Receipt, PackDamaged, PackOtherVersion, PackInvalid>;

// Whether the active pack of `engine` is usable: sizes only, never digests.
PackCheck verify_installed_pack(const std::filesystem::path& engine, std::string_view version,
                                const std::vector<PackFile>& files);

// The worker executable: "<resources>/resources/offline-speech-host/offline-speech-host" when it
// is a regular file (links followed); else "not shipped".
struct WorkerNotShipped {};
using WorkerLookup = std::variant<std::filesystem::path, WorkerNotShipped, Failure>;
WorkerLookup local_worker_path(const Result<std::filesystem::path>& resource_folder);

// True when `path` is a regular file (links followed).
bool is_file_at(const std::filesystem::path& path);

}  // namespace lq::speech

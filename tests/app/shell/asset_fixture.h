// Small page tables made at run time, in the form the generated table has, for tests of the page
// server; and the script hash the generator records.
#pragma once

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/app_assets.h"

namespace lq::shell::testing {

inline std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("brotli failed");
  out.resize(size);
  return out;
}

inline std::string policy_hash(const std::string& bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(text) + "'";
}

struct FixtureFile {
  std::string path;
  std::string bytes;
};

// Owns the compressed bytes the table's views point into.
class AssetTable {
 public:
  explicit AssetTable(std::vector<FixtureFile> files) {
    std::sort(files.begin(), files.end(),
              [](const FixtureFile& a, const FixtureFile& b) { return a.path < b.path; });
    for (const auto& file : files) {
      const std::string& path = strings_.emplace_back(file.path);
      const std::string& packed = strings_.emplace_back(brotli(file.bytes));
      assets_.push_back(EmbeddedAsset{path, packed, file.bytes.size()});
    }
  }
  std::span<const EmbeddedAsset> assets() const { return assets_; }

 private:
  std::deque<std::string> strings_;  // stable addresses
  std::vector<EmbeddedAsset> assets_;
};

}  // namespace lq::shell::testing

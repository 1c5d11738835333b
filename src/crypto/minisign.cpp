#include "crypto/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/shared_library.h"

namespace lq {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// libsodium's functions, found in the library by the first signature check rather than linked:
// linked, it was loaded before main on every start, for update checks that come later if at all.
struct SodiumLibrary {
  decltype(&sodium_init) init;
  decltype(&sodium_base642bin) base64_to_bin;
  decltype(&crypto_generichash) generichash;
  decltype(&crypto_sign_verify_detached) verify_detached;
};

Result<SodiumLibrary> load_sodium_library() {
  auto loaded = platform::SharedLibrary::table<SodiumLibrary>(
      "libsodium.so.23", [](const platform::SharedLibrary& library, SodiumLibrary& s) {
        return platform::SharedLibrary::all({
            library.bind(s.init, "sodium_init"),
            library.bind(s.base64_to_bin, "sodium_base642bin"),
            library.bind(s.generichash, "crypto_generichash"),
            library.bind(s.verify_detached, "crypto_sign_verify_detached"),
        });
      });
  if (loaded && loaded.value().init() < 0) return Failure{"it could not start"};
  return loaded;
}

// The library, opened and started once for the process.
const SodiumLibrary& sodium() {
  static const Result<SodiumLibrary> loaded = load_sodium_library();
  if (!loaded) throw MinisignError("the signature library could not start: " + loaded.error());
  return loaded.value();
}

// The lines of a key or signature file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

}  // namespace

std::string decode_base64(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium().base64_to_bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                             text.size(), nullptr, &length, &end,
                             sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    throw MinisignError("invalid Base64 text");
  }
  out.resize(length);
  return out;
}

MinisignPublicKey parse_minisign_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    throw MinisignError("a public key has an untrusted comment line and a key line");
  }
  const std::string raw = decode_base64(lines[1]);
  if (raw.size() != 42) throw MinisignError("the key line does not hold a minisign key");
  if (raw.compare(0, 2, "Ed") != 0) throw MinisignError("the key is not an Ed25519 key");
  MinisignPublicKey key;
  copy_into(key.key_id, std::string_view(raw).substr(2, 8));
  copy_into(key.key, std::string_view(raw).substr(10, 32));
  return key;
}

MinisignSignature parse_minisign_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    throw MinisignError(
        "a signature has an untrusted comment, a signature line, a trusted comment and a global "
        "signature line");
  }
  const std::string raw = decode_base64(lines[1]);
  if (raw.size() != 74)
    throw MinisignError("the signature line does not hold a minisign signature");
  MinisignSignature signature;
  if (raw.compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (raw.compare(0, 2, "Ed") != 0) {
    throw MinisignError("the signature algorithm is not supported");
  }
  copy_into(signature.key_id, std::string_view(raw).substr(2, 8));
  copy_into(signature.signature, std::string_view(raw).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const std::string global = decode_base64(lines[3]);
  if (global.size() != 64) throw MinisignError("the global signature line is malformed");
  copy_into(signature.global_signature, global);
  return signature;
}

void verify_minisign(std::string_view bytes, const MinisignSignature& signature,
                     const MinisignPublicKey& key) {
  if (signature.key_id != key.key_id) {
    throw MinisignError("the signature was made with another key");
  }
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  const auto* message = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t message_length = bytes.size();
  if (signature.prehashed) {
    sodium().generichash(digest.data(), digest.size(), message, message_length, nullptr, 0);
    message = digest.data();
    message_length = digest.size();
  }
  if (sodium().verify_detached(signature.signature.data(), message, message_length,
                               key.key.data()) != 0) {
    throw MinisignError("the signature does not match the file");
  }
  std::string covered(reinterpret_cast<const char*>(signature.signature.data()),
                      signature.signature.size());
  covered += signature.trusted_comment;
  if (sodium().verify_detached(signature.global_signature.data(),
                               reinterpret_cast<const unsigned char*>(covered.data()),
                               covered.size(), key.key.data()) != 0) {
    throw MinisignError("the trusted comment does not match its signature");
  }
}

}  // namespace lq

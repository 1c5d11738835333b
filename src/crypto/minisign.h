// minisign public keys and signatures, verified with libsodium: Ed25519 over the file's bytes (the
// legacy "Ed" form) or over their BLAKE2b-512 digest (the prehashed "ED" form), and the global
// signature over the signature and its trusted comment. Every failure throws MinisignError whose
// text says what was wrong with the key or the signature.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lq {

struct MinisignError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file: an "untrusted comment:" line, then the Base64 key line.
MinisignPublicKey parse_minisign_public_key(std::string_view text);
// The text of a signature file: untrusted comment, signature line, trusted comment, global
// signature line.
MinisignSignature parse_minisign_signature(std::string_view text);
// Throws unless `signature` by `key` covers `bytes` and its trusted comment.
void verify_minisign(std::string_view bytes, const MinisignSignature& signature,
                     const MinisignPublicKey& key);

// Standard Base64 with padding; throws MinisignError("invalid Base64 text") otherwise.
std::string decode_base64(std::string_view text);

}  // namespace lq

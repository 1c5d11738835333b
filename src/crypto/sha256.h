// SHA-256 as the core writes it everywhere: 64 lower-case hexadecimal digits.
#pragma once

#include <sodium.h>

#include <string>
#include <string_view>

namespace lq {

// A running digest, fed piece by piece while the bytes are copied.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  std::string hex_digest();

 private:
  crypto_hash_sha256_state state_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace lq

// SHA-256 as the core writes it everywhere: 64 lower-case hexadecimal digits. It runs on
// OpenSSL's digest, which uses the processor's SHA instructions where it has them: package
// exports and imports hash every byte they copy.
#pragma once

#include <openssl/types.h>

#include <memory>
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
  struct Free {
    void operator()(EVP_MD_CTX* context) const;
  };
  std::unique_ptr<EVP_MD_CTX, Free> context_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace lq

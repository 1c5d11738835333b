#include "crypto/sha256.h"

#include <openssl/evp.h>

#include <array>
#include <new>
#include <stdexcept>

#include "platform/shared_library.h"

namespace lq {
namespace {

// OpenSSL's digest functions, found in the library by the first digest rather than linked: linked,
// the library was loaded and set up before main on every start, for digests that come only with
// downloads, packages and fonts.
struct DigestLibrary {
  decltype(&EVP_MD_CTX_new) context_new;
  decltype(&EVP_MD_CTX_free) context_free;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_DigestInit_ex) init;
  decltype(&EVP_DigestUpdate) update;
  decltype(&EVP_DigestFinal_ex) finish;
};

const DigestLibrary& digests() {
  static const Result<DigestLibrary> loaded = platform::SharedLibrary::table<DigestLibrary>(
      "libcrypto.so.3", [](const platform::SharedLibrary& library, DigestLibrary& d) {
        return platform::SharedLibrary::all({
            library.bind(d.context_new, "EVP_MD_CTX_new"),
            library.bind(d.context_free, "EVP_MD_CTX_free"),
            library.bind(d.sha256, "EVP_sha256"),
            library.bind(d.init, "EVP_DigestInit_ex"),
            library.bind(d.update, "EVP_DigestUpdate"),
            library.bind(d.finish, "EVP_DigestFinal_ex"),
        });
      });
  if (!loaded) throw std::runtime_error("[crypto] SHA-256 is not available: " + loaded.error());
  return loaded.value();
}

}  // namespace

void Sha256::Free::operator()(EVP_MD_CTX* context) const {
  digests().context_free(context);
}

// The digest calls fail only when the library cannot run at all, which no caller can mend.
Sha256::Sha256() : context_(digests().context_new()) {
  if (!context_) throw std::bad_alloc();
  if (digests().init(context_.get(), digests().sha256(), nullptr) != 1) {
    throw std::runtime_error("[crypto] SHA-256 is not available");
  }
}

void Sha256::update(std::string_view bytes) {
  if (digests().update(context_.get(), bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("[crypto] SHA-256 could not take more bytes");
  }
}

std::string Sha256::hex_digest() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (digests().finish(context_.get(), digest.data(), &size) != 1 || size != 32) {
    throw std::runtime_error("[crypto] SHA-256 could not finish");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hex_digest();
}

}  // namespace lq

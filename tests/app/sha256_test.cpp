// SHA-256 against the standard's known answers, whole and fed piece by piece as copies feed it.
#include "crypto/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace lq {
namespace {

TEST(Sha256, GivesTheKnownDigestsWholeAndInPieces) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A million "a" in uneven pieces, across the 64-byte block boundaries.
  Sha256 digest;
  const std::string piece(997, 'a');
  std::size_t fed = 0;
  while (fed + piece.size() <= 1'000'000) {
    digest.update(piece);
    fed += piece.size();
  }
  digest.update(std::string(1'000'000 - fed, 'a'));
  EXPECT_EQ(digest.hex_digest(),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace lq

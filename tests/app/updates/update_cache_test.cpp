#include "updates/update_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "crypto/minisign.h"
#include "temp_dir.h"
#include "update_signing.h"

namespace lq {
namespace {

using test::read_text;

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(VersionNumbers, ReadAndCompareAsTheCacheCheckDoes) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(version_numbers("v1.9.1"), (V{1, 9, 1}));
  EXPECT_EQ(version_numbers("vv+3.x"), (V{3, 0}));
  EXPECT_EQ(version_numbers("2.0.0-beta"), (V{2, 0, 0}));
  EXPECT_EQ(version_numbers("V1.2"), (V{0, 2}));
  EXPECT_EQ(version_numbers("1..99999999999999999999"), (V{1, 0, 0}));
  EXPECT_GT(version_numbers("1.10.0"), version_numbers("1.9.0"));
  EXPECT_LT(version_numbers("1.9"), version_numbers("1.9.0"));
}

TEST(CachedDownloadRecord, IsWrittenInItsKeyOrderAndReadLeniently) {
  test::TempDir dir;
  write_cached_download(dir.path(), {"1.9.1", "https://x.test/setup.exe", "c2ln", std::nullopt});
  EXPECT_EQ(read_text(dir.path() / "download.json"),
            "{\n  \"version\": \"1.9.1\",\n  \"url\": \"https://x.test/setup.exe\",\n"
            "  \"signature\": \"c2ln\",\n  \"total\": null\n}");
  write_cached_download(dir.path(), {"1.9.1", "u", "s", 42});
  EXPECT_EQ(read_cached_download(dir.path())->total, 42u);

  struct Case {
    std::string text;
    bool readable;
  };
  const std::vector<Case> cases = {
      {R"({"version":"1","url":"u","signature":"s","extra":true})", true},
      {R"({"version":"1","url":"u","signature":"s","total":null})", true},
      {R"({"version":"1","url":"u"})", false},
      {R"({"version":1,"url":"u","signature":"s"})", false},
      {R"({"version":"1","url":"u","signature":"s","total":"12"})", false},
      {R"(["1","u","s"])", false},
      {"{not json", false},
  };
  for (const auto& c : cases) {
    write(dir.path() / "download.json", c.text);
    const auto record = read_cached_download(dir.path());
    EXPECT_EQ(record.has_value(), c.readable) << c.text;
    if (record) {
      EXPECT_EQ(record->total, std::nullopt) << c.text;
    }
  }
}

class StartupCheck : public ::testing::Test {
 protected:
  void fill(const std::optional<std::string>& version) {
    std::filesystem::create_directories(folder_);
    if (version) write_cached_download(folder_, {*version, "u", "s", 3});
    write(folder_ / "installer.part", "abc");
    write(folder_ / "installer.exe", "abc");
  }
  std::size_t files() const {
    std::size_t n = 0;
    for (const char* name : {"download.json", "installer.part", "installer.exe"}) {
      n += std::filesystem::exists(folder_ / name) ? 1 : 0;
    }
    return n;
  }
  void check() {
    check_update_cache([this] { return folder_; }, "1.9.0", cache_,
                       [this](const std::string& text) { warnings_.push_back(text); });
  }

  test::TempDir dir_;
  std::filesystem::path folder_ = dir_.path() / "updates";
  UpdateCache cache_;
  std::vector<std::string> warnings_;
};

TEST_F(StartupCheck, KeepsOnlyAnInstallerNewerThanTheRunningVersion) {
  struct Case {
    std::optional<std::string> cached;
    std::size_t kept;
  };
  const std::vector<Case> cases = {
      {"1.10.0", 3}, {"v1.9.1", 3}, {"1.9.1", 3},      {"1.9.0", 0},
      {"1.9", 0},    {"1.8.9", 0},  {std::nullopt, 0},
  };
  for (const auto& c : cases) {
    fill(c.cached);
    check();
    EXPECT_EQ(files(), c.kept) << c.cached.value_or("no record");
    EXPECT_FALSE(cache_.downloading);
  }
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(StartupCheck, RemovesTheCopiesEarlierInstallsRanFromWhateverItKeeps) {
  for (const char* cached : {"1.9.1", "1.8.0"}) {
    fill(cached);
    write(folder_ / "installer-run-HkKFn8", "abc");
    write(folder_ / "installer-run-5h7xrJ", "abc");
    check();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "installer-run-HkKFn8")) << cached;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "installer-run-5h7xrJ")) << cached;
  }
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(StartupCheck, LeavesTheFolderToARunningDownloadAndAMissingFolderAlone) {
  fill("1.8.0");
  cache_.downloading = true;
  check();
  EXPECT_EQ(files(), 3u);
  EXPECT_TRUE(cache_.downloading);

  cache_.downloading = false;
  std::filesystem::remove_all(folder_);
  check();
  EXPECT_FALSE(std::filesystem::exists(folder_));
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(StartupCheck, AFileThatCannotBeRemovedIsWarnedAboutAndTheRestStillGoes) {
  fill("1.8.0");
  std::filesystem::remove(folder_ / "installer.exe");
  std::filesystem::create_directories(folder_ / "installer.exe" / "busy");
  check();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "download.json"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "installer.part"));
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_TRUE(warnings_[0].starts_with("[updates] could not remove " +
                                       (folder_ / "installer.exe").string() + ": "))
      << warnings_[0];
}

class Signatures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer_ = new test::UpdateSigner(); }
  static void TearDownTestSuite() {
    delete signer_;
    signer_ = nullptr;
  }
  static std::string error_of(const std::string& bytes, const std::string& signature,
                              const std::string& key, const std::string& version) {
    try {
      verify_update_signature(bytes, signature, key, version);
      return "";
    } catch (const UpdateError& error) {
      return error.what();
    }
  }
  static inline test::UpdateSigner* signer_ = nullptr;
};

TEST_F(Signatures, AcceptOnlyTheSignedBytesForTheSignedVersion) {
  const std::string bytes = "#!/bin/sh\necho installing\n";
  const std::string key = signer_->public_key();
  const std::string prehashed = signer_->sign(bytes, test::UpdateSigner::comment_for("v1.9.1"));
  const std::string legacy = signer_->sign(bytes, "timestamp:1\tfile:setup.exe", true);
  const test::UpdateSigner other;

  struct Case {
    std::string name, bytes, signature, key, version, error;
  };
  const std::vector<Case> cases = {
      {"prehashed, v ignored", bytes, prehashed, key, "1.9.1", ""},
      {"prehashed, same text", bytes, prehashed, key, "v1.9.1", ""},
      {"legacy without version", bytes, legacy, key, "7.0.0", ""},
      {"another version", bytes, prehashed, key, "1.9.2",
       "The update was signed for version v1.9.1, not 1.9.2"},
      {"changed bytes", bytes + " ", prehashed, key, "1.9.1",
       "The update failed its signature check: the signature does not match the file"},
      {"another key", bytes, prehashed, other.public_key(), "1.9.1",
       "The update failed its signature check: the signature was made with another key"},
      {"signature not base64", bytes, "@@@", key, "1.9.1",
       "The update signature is not valid base64: invalid Base64 text"},
      {"signature not text", bytes, test::base64("\xff\xfe"), key, "1.9.1",
       "The update signature is not text"},
      {"signature not a signature", bytes, test::base64("hello"), key, "1.9.1",
       "The update signature is unusable: a signature has an untrusted comment, a signature "
       "line, a trusted comment and a global signature line"},
      {"key is a signature", bytes, prehashed, prehashed, "1.9.1",
       "The update key is unusable: a public key has an untrusted comment line and a key line"},
      {"key not base64", bytes, prehashed, "!", "1.9.1",
       "The update signature is not valid base64: invalid Base64 text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.bytes, c.signature, c.key, c.version), c.error) << c.name;
  }
}

TEST_F(Signatures, AForgedTrustedCommentFailsTheGlobalSignature) {
  const std::string bytes = "installer";
  const std::string signature = signer_->sign(bytes, test::UpdateSigner::comment_for("1.9.1"));
  std::string file = decode_base64(signature);
  const auto at = file.find("version:1.9.1");
  ASSERT_NE(at, std::string::npos);
  file.replace(at, 13, "version:1.9.2");
  EXPECT_EQ(error_of(bytes, test::base64(file), signer_->public_key(), "1.9.2"),
            "The update failed its signature check: the trusted comment does not match its "
            "signature");
}

TEST_F(Signatures, ACachedInstallerIsCheckedAgainstItsRecord) {
  test::TempDir dir;
  const std::string bytes = "installer bytes";
  const UpdateOffer offer{"1.9.1", "https://x.test/setup.exe",
                          signer_->sign(bytes, test::UpdateSigner::comment_for("1.9.1"))};
  const auto key = signer_->public_key();
  std::vector<std::string> warnings;
  const UpdateWarn warn = [&](const std::string& text) { warnings.push_back(text); };
  const auto error_of_cached = [&](const UpdateOffer& o) -> std::string {
    try {
      EXPECT_EQ(verify_cached_installer(dir.path(), o, key, warn), bytes);
      return "";
    } catch (const UpdateError& error) {
      return error.what();
    }
  };

  write(dir.path() / "installer.exe", bytes);
  EXPECT_EQ(error_of_cached(offer),
            "The downloaded update is not the one on offer. Check for updates again.");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "installer.exe"));

  write_cached_download(dir.path(), {offer.version, offer.url, offer.signature, bytes.size()});
  EXPECT_EQ(error_of_cached(offer), "");
  UpdateOffer moved = offer;
  moved.url += "?2";
  EXPECT_EQ(error_of_cached(moved),
            "The downloaded update is not the one on offer. Check for updates again.");

  write(dir.path() / "installer.part", "part");
  write(dir.path() / "installer.exe", bytes + "tampered");
  EXPECT_TRUE(error_of_cached(offer).starts_with("The update failed its signature check: "));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "installer.exe"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "installer.part"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "download.json"));
  EXPECT_EQ(error_of_cached(offer),
            "The downloaded update is missing: No such file or directory (os error 2)");
  EXPECT_TRUE(warnings.empty());
}

TEST(UpdatePublicKey, ABuildWithoutAKeyCannotUpdate) {
  EXPECT_EQ(update_public_key("a2V5"), "a2V5");
  try {
    update_public_key("");
    FAIL();
  } catch (const UpdateError& error) {
    EXPECT_STREQ(error.what(), "This build has no update key");
  }
}

}  // namespace
}  // namespace lq

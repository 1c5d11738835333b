#include "updates/update_download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "https_test_server.h"
#include "temp_dir.h"
#include "update_signing.h"

namespace lq {
namespace {

using nlohmann::json;
using test::read_text;

TEST(ParseContentRange, TakesOnlyWholeByteRanges) {
  using R = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
  struct Case {
    std::string header;
    std::optional<R> expected;
  };
  const std::vector<Case> cases = {
      {"bytes 10-99/100", R{10, 99, 100}}, {"bytes  +10 - 99 / 100 ", R{10, 99, 100}},
      {"bytes 0-0/1", R{0, 0, 1}},         {"bytes 10-99/*", std::nullopt},
      {"bytes */100", std::nullopt},       {"Bytes 10-99/100", std::nullopt},
      {"bytes=10-99/100", std::nullopt},   {"bytes 10-99", std::nullopt},
      {"bytes -1-99/100", std::nullopt},   {"bytes 10-99/18446744073709551616", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_content_range(c.header), c.expected) << c.header;
}

TEST(DownloadProgress, SendsOnePerWholePercentOrPerFourMebibytes) {
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> sent;
  DownloadProgress progress(
      [&](std::uint64_t n, std::optional<std::uint64_t> t) { sent.emplace_back(n, t); });
  for (std::uint64_t n : {0, 1, 9, 10, 19, 20, 1000}) progress.report(n, 1000);
  ASSERT_EQ(sent.size(), 4u);  // 0 %, 1 % (at 10), 2 % (at 20) and 100 %
  EXPECT_EQ(sent[1].first, 10u);
  EXPECT_EQ(sent[1].second, 1000u);
  sent.clear();
  constexpr std::uint64_t kStep = 4 * 1024 * 1024;
  DownloadProgress unknown(
      [&](std::uint64_t n, std::optional<std::uint64_t> t) { sent.emplace_back(n, t); });
  for (std::uint64_t n : {std::uint64_t{0}, kStep - 1, kStep, kStep + 5, 3 * kStep}) {
    unknown.report(n, std::nullopt);
  }
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].first, kStep);
  EXPECT_EQ(sent[1].second, std::nullopt);
  sent.clear();
  DownloadProgress huge(
      [&](std::uint64_t n, std::optional<std::uint64_t> t) { sent.emplace_back(n, t); });
  huge.report(~std::uint64_t{0}, 0);  // saturates, does not wrap
  huge.report(~std::uint64_t{0} - 1, 0);
  EXPECT_EQ(sent.size(), 1u);
}

// One download at a time against a local HTTPS server, with a key and signatures made for the run.
class InstallerDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3000; ++i) installer_ += "installer line " + std::to_string(i) + "\n";
    server_.serve_file("setup.exe", installer_);
    offer_ = {"1.9.1", server_.url("/setup.exe"),
              test::update_signer().sign(installer_, test::UpdateSigner::comment_for("1.9.1"))};
  }

  // The error text of one attempt; empty on success.
  std::string attempt(const UpdateOffer& offer) {
    messages_.clear();
    DownloadProgress progress(
        [this](std::uint64_t n, std::optional<std::uint64_t> t) { messages_.emplace_back(n, t); });
    try {
      download_update_installer(folder_, offer, test::update_signer().public_key(), progress,
                                {.ca_file = server_.ca_file()},
                                [this](const std::string& w) { warnings_.push_back(w); });
      return "";
    } catch (const UpdateError& error) {
      return error.what();
    }
  }
  std::string attempt() { return attempt(offer_); }

  void leave_part(std::size_t bytes, std::optional<std::uint64_t> total) {
    std::filesystem::create_directories(folder_);
    write_cached_download(folder_, {offer_.version, offer_.url, offer_.signature, total});
    std::ofstream(folder_ / "installer.part", std::ios::binary) << installer_.substr(0, bytes);
  }
  void route(json answers) { server_.set_routes({{"/setup.exe", std::move(answers)}}); }
  std::vector<json> downloads() const {
    std::vector<json> out;
    for (auto& r : server_.requests()) {
      if (r["path"] == "/setup.exe") out.push_back(r);
    }
    return out;
  }
  bool exists(const char* name) const { return std::filesystem::exists(folder_ / name); }

  test::TempDir dir_;
  test::HttpsTestServer server_{dir_.path() / "server"};
  std::filesystem::path folder_ = dir_.path() / "updates";
  std::string installer_;
  UpdateOffer offer_;
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> messages_;
  std::vector<std::string> warnings_;
};

TEST_F(InstallerDownload, AFreshDownloadIsVerifiedAndRenamed) {
  ASSERT_EQ(attempt(), "");
  EXPECT_EQ(read_text(folder_ / "installer.exe"), installer_);
  EXPECT_FALSE(exists("installer.part"));
  EXPECT_EQ(read_cached_download(folder_)->total, installer_.size());
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.front().first, 0u);
  EXPECT_EQ(messages_.back().first, installer_.size());
  const auto requests = downloads();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "Lumenquill updater");
  EXPECT_FALSE(requests[0]["headers"].contains("range"));
}

TEST_F(InstallerDownload, AResumeAsksForTheRestAndAcceptsAMatchingRange) {
  leave_part(1000, installer_.size());
  ASSERT_EQ(attempt(), "");
  const auto requests = downloads();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["range"], "bytes=1000-");
  EXPECT_EQ(read_text(folder_ / "installer.exe"), installer_);
  EXPECT_EQ(messages_.front().first, 1000u);
}

TEST_F(InstallerDownload, AResumeWhoseRangeDoesNotMatchStartsAgain) {
  const std::string rest = installer_.substr(1000);
  const std::string size = std::to_string(installer_.size());
  const std::vector<std::string> ranges = {
      "bytes 999-" + std::to_string(installer_.size() - 1) + "/" + size,   // wrong start
      "bytes 1000-" + std::to_string(installer_.size() - 2) + "/" + size,  // end short of total
      "bytes 1000-" + std::to_string(installer_.size()) + "/" +
          std::to_string(installer_.size() + 1),  // other total
      "bytes 1000-*/" + size,
  };
  for (const auto& range : ranges) {
    leave_part(1000, installer_.size());
    route({{{"status", 206}, {"headers", {{"content-range", range}}}, {"body", rest}}});
    EXPECT_EQ(attempt(), "The resumed update download did not match. It will start again.")
        << range;
    EXPECT_FALSE(exists("installer.part")) << range;
  }
  leave_part(1000, installer_.size());
  route({{{"status", 206}, {"body", rest}}});
  EXPECT_EQ(attempt(), "The resumed update download did not match. It will start again.");
  EXPECT_FALSE(exists("installer.part"));

  server_.set_routes(json::object());
  ASSERT_EQ(attempt(), "");
  EXPECT_FALSE(downloads().back()["headers"].contains("range"));
}

TEST_F(InstallerDownload, AFullAnswerToARangeRequestRestartsFromZero) {
  leave_part(1000, std::nullopt);
  std::ofstream(folder_ / "installer.part", std::ios::binary) << std::string(1000, 'x');
  route({{{"file", "setup.exe"}, {"ignoreRange", true}}});
  ASSERT_EQ(attempt(), "");
  EXPECT_EQ(downloads()[0]["headers"]["range"], "bytes=1000-");
  EXPECT_EQ(messages_.front().first, 0u);
  EXPECT_EQ(read_text(folder_ / "installer.exe"), installer_);
}

TEST_F(InstallerDownload, AnUnsatisfiableRangeRemovesThePart) {
  leave_part(1000, std::nullopt);
  route({{{"status", 416}, {"body", ""}}});
  EXPECT_EQ(attempt(),
            "The update couldn't download (the server answered 416 Range Not Satisfiable)");
  EXPECT_FALSE(exists("installer.part"));

  route({{{"status", 599}, {"body", "odd"}}});
  EXPECT_EQ(attempt(),
            "The update couldn't download (the server answered 599 <unknown status code>)");
}

TEST_F(InstallerDownload, APartLongerThanTheRecordedTotalIsDropped) {
  leave_part(1000, 500);
  route({{{"file", "setup.exe"}}});
  // The record's total was wrong; the fresh answer's length replaces it.
  ASSERT_EQ(attempt(), "");
  EXPECT_FALSE(downloads()[0]["headers"].contains("range"));
}

TEST_F(InstallerDownload, AnInterruptedBodyIsResumedNextTime) {
  route({{{"file", "setup.exe"}, {"truncateAt", 5000}}, {{"file", "setup.exe"}}});
  const std::string first = attempt();
  EXPECT_TRUE(first == "The update download stopped early. It will continue next time." ||
              first.starts_with("The update download was interrupted: "))
      << first;
  EXPECT_EQ(std::filesystem::file_size(folder_ / "installer.part"), 5000u);
  ASSERT_EQ(attempt(), "");
  EXPECT_EQ(downloads().back()["headers"]["range"], "bytes=5000-");
  EXPECT_EQ(read_text(folder_ / "installer.exe"), installer_);
}

TEST_F(InstallerDownload, ABodyLargerThanAnnouncedStartsAgain) {
  // The range announces the rest of the file, the body brings the whole file again.
  leave_part(1000, installer_.size());
  route({{{"status", 206},
          {"headers",
           {{"content-range", "bytes 1000-" + std::to_string(installer_.size() - 1) + "/" +
                                  std::to_string(installer_.size())}}},
          {"body", installer_}}});
  EXPECT_EQ(attempt(), "The update download was larger than expected. It will start again.");
  EXPECT_FALSE(exists("installer.part"));
}

TEST_F(InstallerDownload, ABadSignatureKeepsNothingRunnable) {
  const UpdateOffer wrong_bytes{
      offer_.version, offer_.url,
      test::update_signer().sign("other", test::UpdateSigner::comment_for("1.9.1"))};
  EXPECT_EQ(attempt(wrong_bytes),
            "The update failed its signature check: the signature does not match the file");
  EXPECT_FALSE(exists("installer.exe"));
  EXPECT_FALSE(exists("installer.part"));

  const UpdateOffer other_version{
      offer_.version, offer_.url,
      test::update_signer().sign(installer_, test::UpdateSigner::comment_for("1.9.0"))};
  EXPECT_EQ(attempt(other_version), "The update was signed for version 1.9.0, not 1.9.1");
  EXPECT_FALSE(exists("installer.exe"));
  EXPECT_FALSE(exists("installer.part"));
}

TEST_F(InstallerDownload, AVerifiedCachedInstallerIsReusedWithoutNetwork) {
  ASSERT_EQ(attempt(), "");
  const auto before = server_.requests().size();
  ASSERT_EQ(attempt(), "");
  EXPECT_EQ(server_.requests().size(), before);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].first, installer_.size());
  EXPECT_EQ(messages_[0].second, installer_.size());
}

TEST_F(InstallerDownload, ARecordOfAnotherOfferClearsTheOldFiles) {
  ASSERT_EQ(attempt(), "");
  UpdateOffer next = offer_;
  next.version = "1.9.2";
  next.signature = test::update_signer().sign(installer_, test::UpdateSigner::comment_for("1.9.2"));
  ASSERT_EQ(attempt(next), "");
  EXPECT_EQ(read_cached_download(folder_)->version, "1.9.2");
  EXPECT_EQ(downloads().size(), 2u);
}

TEST_F(InstallerDownload, OnlyHttpsIsFollowed) {
  UpdateOffer plain = offer_;
  plain.url = "http://127.0.0.1:" + std::to_string(server_.port()) + "/setup.exe";
  EXPECT_EQ(attempt(plain), "The update must be downloaded over HTTPS");
  EXPECT_FALSE(std::filesystem::exists(folder_));

  route({{{"status", 302}, {"headers", {{"location", plain.url}}}}});
  const std::string refused = attempt();
  EXPECT_TRUE(refused.starts_with("The update couldn't download: ")) << refused;
  EXPECT_NE(refused.find("refusing a redirect off HTTPS"), std::string::npos) << refused;
  EXPECT_FALSE(exists("installer.part"));
}

TEST_F(InstallerDownload, ARedirectWithoutATargetIsAnAnswerLikeAnyOther) {
  const std::vector<std::pair<int, std::string>> cases = {
      {301, "301 Moved Permanently"}, {302, "302 Found"}, {307, "307 Temporary Redirect"}};
  for (const auto& [status, named] : cases) {
    route({{{"status", status}, {"body", "moved somewhere"}}});
    EXPECT_EQ(attempt(), "The update couldn't download (the server answered " + named + ")");
    EXPECT_FALSE(exists("installer.part")) << status;
    EXPECT_FALSE(exists("installer.exe")) << status;
  }
  // A part left from an earlier attempt stays for the next one.
  leave_part(1000, installer_.size());
  route({{{"status", 302}, {"body", ""}}});
  EXPECT_EQ(attempt(), "The update couldn't download (the server answered 302 Found)");
  EXPECT_EQ(std::filesystem::file_size(folder_ / "installer.part"), 1000u);
}

TEST_F(InstallerDownload, AnUnknownSizeIsLearntAtTheEnd) {
  route({{{"body", installer_}, {"chunked", true}}});
  ASSERT_EQ(attempt(), "");
  EXPECT_EQ(messages_.front().second, std::nullopt);
  EXPECT_EQ(read_cached_download(folder_)->total, installer_.size());
}

}  // namespace
}  // namespace lq

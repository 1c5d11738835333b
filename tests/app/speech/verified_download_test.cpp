#include "speech/verified_download.h"

#include <gtest/gtest.h>

#include <fstream>

#include "crypto/sha256.h"
#include "https_test_server.h"
#include "speech/worker_sessions.h"
#include "speech_fixture.h"
#include "temp_dir.h"

namespace lq::speech {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class VerifiedDownload : public ::testing::Test {
 protected:
  VerifiedDownload() {
    for (int i = 0; i < 5000; ++i) asset_.push_back(static_cast<char>('a' + i % 26));
    server_.serve_file("asset.bin", asset_);
    server_.serve_file("longer.bin", asset_ + "!");
    std::string wrong = asset_;
    wrong[2500] = '#';
    server_.serve_file("wrong.bin", wrong);
    std::filesystem::create_directories(target_.parent_path());
  }

  Result<void> fetch(const std::string& path) {
    presents_.clear();
    const VerifiedFile file{.url = server_.url(path),
                            .target = target_,
                            .size = asset_.size(),
                            .sha256 = sha256_hex(asset_),
                            .ca_file = server_.ca_file()};
    return download_verified_file(file, cancel_,
                                  [this](std::uint64_t n) { presents_.push_back(n); });
  }

  lq::test::TempDir dir_{"lq-verified-download-"};
  lq::test::HttpsTestServer server_{dir_.path() / "server"};
  std::filesystem::path target_ = dir_.path() / "downloads" / "digest";
  std::filesystem::path part_ = dir_.path() / "downloads" / "digest.part";
  std::string asset_;
  std::atomic<bool> cancel_{false};
  std::vector<std::uint64_t> presents_;
};

TEST_F(VerifiedDownload, ResumesAPartialFileAndAcceptsOnlyItsExactRange) {
  std::ofstream(part_, std::ios::binary) << asset_.substr(0, 1000);
  server_.set_routes({{"/asset.bin",
                       {{{"status", 206},
                         {"headers", {{"content-range", "bytes 1000-4999/5001"}}},
                         {"body", asset_.substr(1000)}},
                        {{"file", "asset.bin"}}}}});
  const auto mismatch = fetch("/asset.bin");
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), "Resume Content-Range does not match the requested asset");
  EXPECT_EQ(read_file(part_).size(), 1000u) << "the partial file is kept";

  ASSERT_TRUE(fetch("/asset.bin"));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) EXPECT_EQ(request["headers"]["range"], "bytes=1000-");
  EXPECT_EQ(read_file(target_), asset_);
  EXPECT_FALSE(std::filesystem::exists(part_));
  EXPECT_EQ(presents_.back(), 5000u);
  EXPECT_GT(presents_.front(), 1000u);
}

TEST_F(VerifiedDownload, RefusesBytesBeyondTheExpectedSize) {
  const auto longer = fetch("/longer.bin");
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error(), "Download exceeds expected size");
  EXPECT_FALSE(std::filesystem::exists(target_));
  EXPECT_LE(read_file(part_).size(), 5000u);
}

TEST_F(VerifiedDownload, OneWrongByteLeavesNoFileBehind) {
  const auto wrong = fetch("/wrong.bin");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "Asset SHA-256 verification failed");
  EXPECT_FALSE(std::filesystem::exists(part_));
  EXPECT_FALSE(std::filesystem::exists(target_));
}

TEST_F(VerifiedDownload, ARedirectOffHttpsIsRefused) {
  server_.set_routes(
      {{"/asset.bin",
        {{{"status", 302}, {"headers", {{"location", "http://127.0.0.1:9/asset.bin"}}}}}}});
  const auto redirected = fetch("/asset.bin");
  ASSERT_FALSE(redirected);
  EXPECT_TRUE(redirected.error().starts_with("Download failed: ")) << redirected.error();
  EXPECT_FALSE(std::filesystem::exists(part_));
}

TEST_F(VerifiedDownload, AShortBodyIsKeptForTheNextAttemptToResume) {
  server_.set_routes(
      {{"/asset.bin", {{{"file", "asset.bin"}, {"truncateAt", 4000}}, {{"file", "asset.bin"}}}}});
  const auto cut = fetch("/asset.bin");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error() == "Download ended before the expected byte count; retry to resume" ||
              cut.error().starts_with("Download failed: "))
      << cut.error();
  const auto kept = read_file(part_).size();
  EXPECT_GT(kept, 0u);
  ASSERT_TRUE(fetch("/asset.bin"));
  EXPECT_EQ(server_.requests().back()["headers"]["range"], "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(read_file(target_), asset_);
}

TEST_F(VerifiedDownload, ACompleteFileIsReusedWithoutARequestAndPlainHttpIsRefused) {
  std::ofstream(part_, std::ios::binary) << asset_;
  ASSERT_TRUE(fetch("/asset.bin"));
  ASSERT_TRUE(fetch("/asset.bin"));
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(presents_, std::vector<std::uint64_t>{5000});

  const VerifiedFile plain{.url = "http://127.0.0.1:9/asset.bin", .target = target_, .size = 1};
  EXPECT_EQ(download_verified_file(plain, cancel_, [](std::uint64_t) {}).error(),
            "Asset URL must use HTTPS (loopback HTTP is for development only)");
  cancel_ = true;
  EXPECT_EQ(fetch("/asset.bin").error(), "Installation canceled");
}

// The whole pack served by the test's server, installed through the same steps as from the
// system's model folder.
class PackDownload : public test::SpeechFixture {
 protected:
  void SetUp() override {
    use_worker(LQ_SPEECH_WORKER);
    for (const auto& file : pack_files(host_.source)) {
      std::filesystem::copy_file(file.system_path, server_.www() / file.file_name());
    }
    host_.source.base_url = server_.url("/pack");
    host_.source.ca_file = server_.ca_file();
    nlohmann::json routes;
    for (const auto& file : pack_files(host_.source)) {
      routes["/pack/" + file.file_name()] = {{{"file", file.file_name()}}};
    }
    server_.set_routes(routes);
  }
  Result<void> install() {
    return install_local_engine(host_, engine_, engine_folder_, pack_files(host_.source));
  }
  Json status() { return current_local_engine_status(host_, engine_).to_json(); }

  lq::test::HttpsTestServer server_{root_.path() / "server"};
};

TEST_F(PackDownload, ReinstallingOverAReadyPackDownloadsNothing) {
  ASSERT_TRUE(install());
  EXPECT_EQ(server_.requests().size(), pack_files(host_.source).size());
  EXPECT_EQ(status()["state"], "ready");
  const auto first = read_receipt(engine_folder_ / kReceiptFile).value().directory;

  ASSERT_TRUE(install());
  EXPECT_EQ(server_.requests().size(), pack_files(host_.source).size()) << "no further request";
  const auto second = read_receipt(engine_folder_ / kReceiptFile).value().directory;
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::filesystem::exists(engine_folder_ / "packs" / first));
  EXPECT_EQ(status()["state"], "ready");
  EXPECT_EQ(statuses().back()["state"], "ready");
}

TEST_F(PackDownload, ACancelledInstallEndsMissingWithWhatItCanResume) {
  on_event_ = [this](const std::string&, const Json& payload) {
    if (payload.value("downloadedBytes", Json()).is_number() &&
        payload["downloadedBytes"].get<std::uint64_t>() > 3'000'000) {
      engine_.cancel_requested = true;
    }
  };
  const auto cancelled = install();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), "Installation canceled");
  const Json last = statuses().back();
  EXPECT_EQ(last["state"], "missing");
  ASSERT_TRUE(last.contains("resumableBytes"));
  EXPECT_GT(last["resumableBytes"].get<std::uint64_t>(), 3'000'000u);
  EXPECT_FALSE(engine_.install_running);
  EXPECT_EQ(statuses().front()["detail"], "Preparing download…");
}

TEST_F(PackDownload, AnInstallIsRefusedWhileASessionIsOpenOrAnotherInstallRuns) {
  ASSERT_TRUE(install());
  ASSERT_TRUE(open_worker_session(host_, engine_, engine_folder_, "busy"));
  EXPECT_EQ(install().error(), "Wait for transcription to finish before changing the local model");
  EXPECT_EQ(remove_local_engine(host_, engine_, engine_folder_).error(),
            "Wait for local transcription or installation to finish first");
  close_worker_session(host_, engine_, "busy");
  engine_.install_running = true;
  EXPECT_EQ(install().error(), "A local model download is already running");
  engine_.install_running = false;
  ASSERT_TRUE(remove_local_engine(host_, engine_, engine_folder_));
  EXPECT_FALSE(std::filesystem::exists(engine_folder_));
  EXPECT_EQ(statuses().back()["state"], "missing");
}

}  // namespace
}  // namespace lq::speech

#include "speech/model_pack.h"

#include <fstream>

#include "speech/engine_status.h"
#include "speech_fixture.h"

namespace lq::speech {
namespace {

using test::SpeechFixture;

TEST(PackNames, AcceptOnlyShortPlainNamesThatCannotLeaveTheirFolder) {
  const std::string longest(128, 'a');
  for (const std::string& name : {std::string("pack-1.0_x"), longest, std::string("a.b")}) {
    EXPECT_TRUE(is_safe_pack_name(name)) << name;
  }
  for (const std::string& name :
       {std::string(), longest + "a", std::string(".."), std::string("a..b"), std::string("a/b"),
        std::string("a b"), std::string("é"), std::string(".")}) {
    EXPECT_FALSE(is_safe_pack_name(name)) << name;
  }
}

TEST(Receipts, RoundTripAndRefuseMissingOrRepeatedKeys) {
  const Receipt receipt{"v", "dir", {{"models/a", 1}, {"models/b", 2}}};
  const auto text = write_receipt(receipt);
  EXPECT_TRUE(text.starts_with(R"({"version":"v","directory":"dir","files":{)")) << text;
  const auto back = parse_receipt(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.value().files, receipt.files);
  EXPECT_EQ(back.value().installed_bytes(), 3u);
  EXPECT_EQ(parse_receipt(R"({"version":"v","files":{}})").error(), "missing field `directory`");
  EXPECT_EQ(parse_receipt(R"({"version":"v","directory":"d","files":{},"files":{}})").error(),
            "duplicate field `files`");
  EXPECT_FALSE(parse_receipt("{not json"));
}

class InstalledPack : public SpeechFixture {
 protected:
  void SetUp() override { use_worker(LQ_SPEECH_WORKER); }
  PackCheck check() { return verify_installed_pack(engine_folder_, kSpeechPackVersion, files_); }
  Json status() { return current_local_engine_status(host_, engine_).to_json(); }
  void write_active(const Json& receipt) {
    std::ofstream(engine_folder_ / kReceiptFile) << receipt.dump();
  }
  Json receipt_json() { return Json::parse(std::ifstream(engine_folder_ / kReceiptFile)); }
  std::filesystem::path installed(const std::string& name) {
    return engine_folder_ / "packs" / test::kPackDir / "models" / kSpeechModelFolder / name;
  }
  std::vector<PackFile> files_ = pack_files(host_.source);
};

TEST_F(InstalledPack, TheCheckReadsReceiptAndSizesInOrder) {
  std::filesystem::create_directories(engine_folder_);
  EXPECT_TRUE(std::holds_alternative<PackInvalid>(check()));
  EXPECT_EQ(status()["state"], "missing");
  EXPECT_EQ(status()["detail"], nullptr);

  sized_pack();
  ASSERT_TRUE(std::holds_alternative<Receipt>(check()));
  const Json ready = status();
  EXPECT_EQ(ready["state"], "ready");
  EXPECT_EQ(ready["installedBytes"], pack_total_bytes(files_));
  EXPECT_FALSE(ready.contains("detailCode"));
  EXPECT_TRUE(ready.contains("detail"));

  Json receipt = receipt_json();
  receipt["files"]["models/extra"] = 7;
  write_active(receipt);
  EXPECT_TRUE(std::holds_alternative<Receipt>(check()));
  EXPECT_EQ(status()["installedBytes"], pack_total_bytes(files_) + 7);

  std::filesystem::resize_file(installed("noisedict"), 55);
  EXPECT_TRUE(std::holds_alternative<PackDamaged>(check()));
  EXPECT_EQ(status()["detailCode"], "modelFilesDamaged");
  std::filesystem::remove(installed("noisedict"));
  std::filesystem::create_directory(installed("noisedict"));
  EXPECT_TRUE(std::holds_alternative<PackDamaged>(check()));

  receipt["files"]["models/pocketsphinx/noisedict"] = 55;
  write_active(receipt);
  EXPECT_EQ(std::get<PackInvalid>(check()).text, "Installed model does not match this build");
  EXPECT_EQ(status()["detailCode"], "modelRepairNeeded");

  std::string version(kSpeechPackVersion);
  version.back() = version.back() == '5' ? '6' : '5';
  receipt["version"] = version;
  write_active(receipt);
  EXPECT_TRUE(std::holds_alternative<PackOtherVersion>(check()));
  EXPECT_EQ(status()["state"], "missing");
  EXPECT_EQ(status()["version"], kSpeechPackVersion);

  for (const std::string directory : {"..", ".", "a/b", ""}) {
    receipt["version"] = kSpeechPackVersion;
    receipt["directory"] = directory;
    write_active(receipt);
    EXPECT_EQ(std::get<PackInvalid>(check()).text, "Invalid installed model receipt") << directory;
  }
  std::ofstream(engine_folder_ / kReceiptFile) << "{";
  EXPECT_EQ(status()["detail"], "Local files need repair. Download the model again.");
}

TEST_F(InstalledPack, TheStatusNamesWhatKeepsTheEngineFromWorking) {
  sized_pack();
  std::filesystem::remove_all(resources_);
  EXPECT_EQ(status()["detailCode"], "workerNotBundled");
  std::filesystem::create_directories(resources_ / "resources" / "offline-speech-host" /
                                      "offline-speech-host");
  EXPECT_EQ(status()["detailCode"], "workerNotBundled") << "a folder is no worker";
  std::filesystem::remove_all(resources_);
  use_worker(LQ_SPEECH_WORKER);
  engine_.worker_outdated = true;
  const Json outdated = status();
  EXPECT_EQ(outdated["state"], "unavailable");
  EXPECT_EQ(outdated["detailCode"], "workerOutdated");
  EXPECT_EQ(outdated["downloadBytes"], nullptr);
}

TEST_F(InstalledPack, ResumableBytesCountWhatDownloadsAlreadyHolds) {
  std::filesystem::create_directories(engine_folder_ / "downloads");
  EXPECT_FALSE(status().contains("resumableBytes"));
  std::ofstream(engine_folder_ / "downloads" / files_[1].sha256).close();
  std::filesystem::resize_file(engine_folder_ / "downloads" / files_[1].sha256, files_[1].size);
  std::ofstream(engine_folder_ / "downloads" / (files_[7].sha256 + ".part")) << "12345";
  std::ofstream(engine_folder_ / "downloads" / (files_[3].sha256 + ".part")).close();
  std::filesystem::resize_file(engine_folder_ / "downloads" / (files_[3].sha256 + ".part"),
                               files_[3].size + 100);
  EXPECT_EQ(status()["resumableBytes"], files_[1].size + 5 + files_[3].size);
}

TEST_F(InstalledPack, AnInstallRecoversStagedFilesAndRemovesTheRetiredPack) {
  const auto staging = engine_folder_ / "packs" / ".staging-left";
  const auto plain = engine_folder_ / "packs" / ".staging";
  for (const auto& folder : {staging, plain}) {
    std::filesystem::create_directories(folder / "models" / kSpeechModelFolder);
  }
  std::filesystem::copy_file(files_[0].system_path, staging / files_[0].receipt_key());
  std::filesystem::create_directories(engine_folder_ / kRetiredFolder);
  std::ofstream(engine_folder_ / kRetiredFolder / kReceiptFile) << "{}";
  std::filesystem::create_directories(engine_folder_ / "downloads");

  recover_stale_staging(host_, engine_folder_, files_);
  EXPECT_TRUE(is_file_at(engine_folder_ / "downloads" / files_[0].sha256));
  EXPECT_FALSE(std::filesystem::exists(staging));
  EXPECT_TRUE(std::filesystem::exists(plain));

  ASSERT_TRUE(install_local_engine(host_, engine_, engine_folder_, files_));
  EXPECT_FALSE(std::filesystem::exists(engine_folder_ / kRetiredFolder));
  EXPECT_EQ(status()["state"], "ready");
  const auto all = statuses();
  EXPECT_EQ(all.front()["detail"], "Preparing download…");
  EXPECT_EQ(all[all.size() - 2]["state"], "installing");
  EXPECT_EQ(all.back()["state"], "ready");
}

TEST_F(InstalledPack, FilesOfAnotherVersionsPackMoveOverAndWrongSizesStay) {
  const auto old_pack = engine_folder_ / "packs" / "old";
  std::filesystem::create_directories(old_pack / "models" / kSpeechModelFolder);
  std::filesystem::copy_file(files_[0].system_path, old_pack / files_[0].receipt_key());
  std::ofstream(old_pack / files_[1].receipt_key()) << "short";
  std::filesystem::create_directories(engine_folder_ / "downloads");
  write_active({{"version", "older"}, {"directory", "old"}, {"files", Json::object()}});

  reuse_installed_files(host_, engine_folder_, files_);
  EXPECT_TRUE(is_file_at(engine_folder_ / "downloads" / files_[0].sha256));
  EXPECT_FALSE(std::filesystem::exists(old_pack / files_[0].receipt_key()));
  EXPECT_TRUE(std::filesystem::exists(old_pack / files_[1].receipt_key()));
  EXPECT_FALSE(std::filesystem::exists(engine_folder_ / "downloads" / files_[1].sha256));
}

}  // namespace
}  // namespace lq::speech

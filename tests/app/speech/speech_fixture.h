// A local engine of a test's own: its engine, resource and cache folders in a temporary folder, the
// worker program of the test's choice, and every event and warning recorded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "speech/local_engine.h"
#include "speech/pack_install.h"
#include "temp_dir.h"

namespace lq::speech::test {

inline const std::filesystem::path kSystemModel = "/usr/share/pocketsphinx/model/en-us";
inline constexpr std::string_view kPackDir = "pack-under-test";

class SpeechFixture : public ::testing::Test {
 protected:
  SpeechFixture() {
    std::filesystem::create_directories(cache_);
    host_.send_event = [this](const std::string& event, const Json& payload) -> Result<void> {
      const std::scoped_lock lock(mutex_);
      events_.emplace_back(event, payload);
      if (on_event_) on_event_(event, payload);
      return {};
    };
    host_.engine_root = [this]() -> Result<std::filesystem::path> { return engine_folder_; };
    host_.resource_folder = [this]() -> Result<std::filesystem::path> { return resources_; };
    host_.cache_folder = [this]() -> Result<std::filesystem::path> { return cache_; };
    host_.native_text = [](std::string_view key) { return "native " + std::string(key); };
    host_.warn = [this](std::string_view line) {
      const std::scoped_lock lock(mutex_);
      warnings_.emplace_back(line);
    };
    host_.source.system_folder = kSystemModel;
  }

  // The program started as the shipped worker.
  void use_worker(const std::filesystem::path& program) {
    const auto folder = resources_ / "resources" / "offline-speech-host";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder / "offline-speech-host");
    std::filesystem::create_symlink(program, folder / "offline-speech-host");
  }

  // An active pack whose files have the table's sizes but no content: enough for the worker link,
  // which checks sizes only.
  std::filesystem::path sized_pack() {
    Receipt receipt{std::string(kSpeechPackVersion), std::string(kPackDir), {}};
    const auto pack = engine_folder_ / "packs" / kPackDir;
    for (const auto& file : pack_files(host_.source)) {
      const auto path = pack / file.receipt_key();
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).close();
      std::filesystem::resize_file(path, file.size);
      receipt.files[file.receipt_key()] = file.size;
    }
    std::ofstream(engine_folder_ / kReceiptFile) << write_receipt(receipt);
    return pack;
  }

  // Copies of the system's model files in the sized pack: sizes and digests right, as a failed load
  // checks them.
  void true_pack() {
    for (const auto& file : pack_files(host_.source)) {
      std::filesystem::copy_file(file.system_path,
                                 engine_folder_ / "packs" / kPackDir / file.receipt_key(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  // The fake worker's script, beside the models folder of the sized pack.
  void script(const Json& lines) {
    const auto pack = sized_pack();
    std::ofstream(pack / "fake-worker.json") << lines.dump();
  }
  std::vector<std::string> worker_starts() const {
    std::vector<std::string> pids;
    std::ifstream in(engine_folder_ / "packs" / kPackDir / "starts");
    for (std::string line; std::getline(in, line);) pids.push_back(line);
    return pids;
  }

  std::vector<std::pair<std::string, Json>> events() {
    const std::scoped_lock lock(mutex_);
    return events_;
  }
  std::vector<std::string> warnings() {
    const std::scoped_lock lock(mutex_);
    return warnings_;
  }
  std::vector<Json> statuses() {
    std::vector<Json> out;
    for (const auto& [name, payload] : events()) {
      if (name == "local-engine-status") out.push_back(payload);
    }
    return out;
  }

  lq::test::TempDir root_{"lq-speech-"};
  std::filesystem::path engine_folder_ = root_.path() / "data" / "local-transcription";
  std::filesystem::path resources_ = root_.path() / "app";
  std::filesystem::path cache_ = root_.path() / "cache";
  SpeechHost host_;
  // Shared, as the application holds it: a worker's reader thread keeps only a weak hold on it.
  std::shared_ptr<LocalEngine> engine_owner_ = std::make_shared<LocalEngine>();
  LocalEngine& engine_ = *engine_owner_;
  std::function<void(const std::string&, const Json&)> on_event_;

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
  std::vector<std::string> warnings_;
};

}  // namespace lq::speech::test

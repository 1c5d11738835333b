// What the project-creation tests share: footage folders whose shared preparation is complete
// (orientation checks, notes, viewing records and a confirmed sequence in the stores beside the
// footage), project files read back from the data folder, and the editor's side of the
// visual-plan channel, played by a thread of the test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "footage_fixtures.h"

namespace lq::test {

namespace creation {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline Json read_json_file(const fs::path& path) {
  return Json::parse(read_text(path));
}

inline void write_json_file(const fs::path& path, const Json& value) {
  fs::create_directories(path.parent_path());
  write_text(path, value.dump());
}

struct PreparedClip {
  std::string file;
  std::string shape = "landscape";
  int turn = 0;
  double duration = 2.0;
};

// Writes the stores of a folder whose every clip has a current orientation check, a usable note,
// a viewing record to its end and a place in the confirmed sequence of its shape.
inline void prepare_folder(const fs::path& folder, const std::vector<PreparedClip>& clips,
                           const Json& brief = {{"contentType", "nonverbal"},
                                                {"savedAt", 1},
                                                {"transcribe", false}}) {
  Json notes = Json::object();
  Json viewed = Json::object();
  std::map<std::string, Json> scenes;
  for (const PreparedClip& clip : clips) {
    const auto size = fs::file_size(folder / clip.file);
    notes[clip.file] = {{"orientationCheck", {{"shape", clip.shape}, {"turnClockwise", clip.turn}}},
                        {"savedAt", 1},
                        {"scene", "Hall"},
                        {"sizeBytes", size},
                        {"usable", true}};
    viewed[clip.file] = {
        {"durationSec", clip.duration}, {"sizeBytes", size}, {"viewed", {{0, clip.duration}}}};
    scenes[clip.shape].push_back(clip.file);
  }
  Json sequences = Json::object();
  for (const auto& [shape, files] : scenes) {
    sequences[shape] = {{"confirmed", true},
                        {"order", "story"},
                        {"savedAt", 1},
                        {"scenes", {{{"clips", files}, {"name", "All"}}}},
                        {"userRequest", "as planned"}};
  }
  write_json_file(folder / ".lumenquill" / "analysis.json", {{"brief", brief},
                                                             {"clips", notes},
                                                             {"sequences", sequences},
                                                             {"updatedAt", 1},
                                                             {"version", 1}});
  write_json_file(folder / ".lumenquill" / "inspection.json", {{"files", viewed}, {"version", 1}});
}

// Changes the folder's analysis in place.
inline void edit_analysis(const fs::path& folder, const std::function<void(Json&)>& change) {
  const fs::path path = folder / ".lumenquill" / "analysis.json";
  Json analysis = read_json_file(path);
  change(analysis);
  write_json_file(path, analysis);
}

// The parsed reply of a call that must succeed, and the text of one that must fail.
inline Json tool_reply(FootageAgent& agent, const std::string& tool, const Json& args) {
  const Json result = agent.call(tool, args);
  EXPECT_FALSE(result.value("isError", false)) << first_text(result);
  return Json::parse(first_text(result));
}
inline std::string tool_refusal(FootageAgent& agent, const std::string& tool, const Json& args) {
  const Json result = agent.call(tool, args);
  EXPECT_TRUE(result.value("isError", false)) << first_text(result);
  return first_text(result);
}

inline fs::path project_file(const fs::path& data, const std::string& id) {
  return data / "projects" / (id + ".json");
}

// The editor's side of the visual-plan channel: claims "<project>.visual-request.json" by renaming
// it away and writes the responder's result through a temporary name. A responder that gives
// nothing leaves the claimed plan unanswered.
class PlanEditor {
 public:
  using Responder = std::function<std::optional<Json>(const Json& request)>;

  PlanEditor(const fs::path& data, std::string project_id, Responder responder)
      : folder_(data / "visual-agent"),
        project_id_(std::move(project_id)),
        responder_(std::move(responder)) {
    fs::create_directories(folder_);
    thread_ = std::thread([this] { run(); });
  }
  ~PlanEditor() {
    stop_ = true;
    thread_.join();
  }
  PlanEditor(const PlanEditor&) = delete;
  PlanEditor& operator=(const PlanEditor&) = delete;

  std::vector<Json> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::chrono::steady_clock::time_point> claim_times() const {
    const std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  void run() {
    const fs::path published = folder_ / (project_id_ + ".visual-request.json");
    const fs::path claimed = published.string() + ".test.processing";
    while (!stop_) {
      std::error_code ec;
      fs::rename(published, claimed, ec);
      if (!ec) {
        const Json request = Json::parse(read_text(claimed), nullptr, false);
        fs::remove(claimed, ec);
        {
          const std::lock_guard lock(mutex_);
          requests_.push_back(request);
          times_.push_back(std::chrono::steady_clock::now());
        }
        if (auto result = responder_(request); result && request.is_object()) {
          const std::string id = request.value("requestId", "");
          if (!result->contains("requestId")) (*result)["requestId"] = id;
          const fs::path target = folder_ / (project_id_ + "." + id + ".visual-result.json");
          write_text(target.string() + ".part", result->dump());
          fs::rename(target.string() + ".part", target, ec);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  fs::path folder_;
  std::string project_id_;
  Responder responder_;
  mutable std::mutex mutex_;
  std::vector<Json> requests_;
  std::vector<std::chrono::steady_clock::time_point> times_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace creation

}  // namespace lq::test

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "commands/local_model_commands.h"
#include "dispatch_test_support.h"
#include "eventually.h"
#include "https_test_server.h"
#include "speech/verified_download.h"
#include "temp_dir.h"

namespace lq {
namespace {

namespace fs = std::filesystem;
using test_support::Answer;
using test_support::error;
using test_support::result;

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The processes of group `group` that have not ended (zombies do not count).
std::vector<std::int64_t> running_in_group(std::int64_t group) {
  std::vector<std::int64_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_text(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    std::int64_t parent = 0;
    std::int64_t pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && state != "Z") out.push_back(std::stoll(name));
  }
  return out;
}

class LocalModels : public ::testing::Test {
 protected:
  LocalModels() {
    fs::create_directories(cache_);
    host_.jobs.send_event = [this](const std::string& event, const Json& payload) -> Result<void> {
      const std::scoped_lock lock(mutex_);
      events_.emplace_back(event, payload);
      return {};
    };
    host_.jobs.warn = [](std::string_view) {};
    host_.resource_folder = [this]() -> Result<fs::path> { return root_.path() / "app"; };
    host_.cache_folder = [this]() -> Result<fs::path> { return cache_; };
    host_.data_folder = [this]() -> Result<fs::path> { return root_.path() / "data"; };
    host_.local_data_folder = [this]() -> Result<fs::path> { return root_.path() / "data"; };
    host_.ffmpeg = []() -> Result<fs::path> { return fs::path("/usr/bin/ffmpeg"); };
  }

  void use_worker(const fs::path& program) {
    fs::create_directories(worker_dir_ / "denoise");
    fs::create_symlink(program, worker_dir_ / "offline-speech-host");
    fs::copy_file(fs::path(LQ_SPEECH_WORKER_DIR) / "denoise" / "dpdfnet2_48khz_hr.onnx",
                  worker_dir_ / "denoise" / "dpdfnet2_48khz_hr.onnx");
    fs::create_directories(worker_dir_ / "cutout");
    std::ofstream(worker_dir_ / "cutout" / "cutout_768_fp16.onnx") << "model";
  }
  void script(const Json& value) { std::ofstream(worker_dir_ / "script.json") << value.dump(); }

  void start_router() {
    register_local_model_commands(router_, std::make_shared<cutout::LocalModelsHost>(host_),
                                  denoise_, removal_);
  }

  std::shared_ptr<test_support::RecordingResponder> send(const std::string& command, Json args) {
    auto responder = std::make_shared<test_support::RecordingResponder>();
    EXPECT_TRUE(router_.handle_invoke({command, std::move(args), "main", responder, nullptr}));
    return responder;
  }
  Answer call(const std::string& command, Json args = Json::object()) {
    auto answer = send(command, std::move(args))->wait(std::chrono::seconds(60));
    EXPECT_TRUE(answer) << command;
    return answer.value_or(error("no answer"));
  }

  fs::path cache_file(const std::string& name, std::size_t floats = 0) {
    const auto path = cache_ / name;
    std::ofstream out(path, std::ios::binary);
    const std::vector<float> samples(floats, 0.25F);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(floats * 4));
    return path;
  }
  Json denoise_job(const std::string& id) {
    return {{"job",
             {{"jobId", id},
              {"inputPath", cache_file("in.f32", 4800).string()},
              {"outputPath", (cache_ / "out.f32").string()}}}};
  }
  std::vector<double> fractions(const std::string& event) {
    const std::scoped_lock lock(mutex_);
    std::vector<double> out;
    for (const auto& [name, payload] : events_) {
      if (name == event) out.push_back(payload["fraction"].get<double>());
    }
    return out;
  }
  // Waits for the fake worker's id file (written when it started).
  std::int64_t started_pid(const std::string& file = "pid") {
    for (int i = 0; i < 500 && read_text(worker_dir_ / file).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::stoll(read_text(worker_dir_ / file));
  }

  lq::test::TempDir root_{"lq-cutout-"};
  fs::path cache_ = root_.path() / "cache";
  fs::path worker_dir_ = root_.path() / "app" / "resources" / "offline-speech-host";
  cutout::LocalModelsHost host_;
  std::shared_ptr<cutout::SpeechDenoise> denoise_ = std::make_shared<cutout::SpeechDenoise>();
  std::shared_ptr<cutout::BackgroundRemoval> removal_ =
      std::make_shared<cutout::BackgroundRemoval>();
  CommandRouter router_{std::make_shared<test_support::ThreadRunner>()};
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
  std::vector<std::int64_t> members_seen_;
};

TEST_F(LocalModels, OurWorkerDenoisesWithProgressInOrderAndAnswersNull) {
  use_worker(LQ_SPEECH_WORKER);
  start_router();
  EXPECT_EQ(call("speech_denoise_available"), result(true));
  EXPECT_EQ(call("denoise_speech", denoise_job("2f1c-job")), result(nullptr));
  const auto seen = fractions("speech-denoise-progress");
  ASSERT_GE(seen.size(), 2U);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.0);
  EXPECT_EQ(fs::file_size(cache_ / "out.f32"), 4800U * 4);
  EXPECT_FALSE(cutout::has_running_jobs(denoise_->registry));
}

TEST_F(LocalModels, PathsAndIdsAreRefusedBeforeTheWorkerStarts) {
  use_worker(LQ_FAKE_JOB_WORKER);
  start_router();
  cache_file("in.f32");
  cache_file("in.F32");
  fs::create_directories(root_.path() / "outside");
  std::ofstream(root_.path() / "outside" / "x.f32") << "x";
  const std::string in = (cache_ / "in.f32").string();
  const std::string out = (cache_ / "out.f32").string();
  const std::string outside_cache = "Noise removal expects raw audio in the application cache";
  struct Case {
    std::string id, input, output, expected;
  };
  const std::vector<Case> cases{
      {std::string(129, 'a'), in, out, "Invalid job id"},
      {"a..b", in, out, "Invalid job id"},
      {"a b", in, out, "Invalid job id"},
      {"id", (cache_ / "in.F32").string(), out, outside_cache},
      {"id", (cache_ / ".f32").string(), out, outside_cache},
      {"id", (root_.path() / "outside" / "x.f32").string(), out, outside_cache},
      {"id", (cache_ / ".." / "outside" / "x.f32").string(), out, outside_cache},
      {"id", (cache_ / "missing.f32").string(), out, "No such file or directory (os error 2)"},
      {"id", in, (cache_ / "none" / "out.f32").string(), "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    const Json job{{"job", {{"jobId", c.id}, {"inputPath", c.input}, {"outputPath", c.output}}}};
    EXPECT_EQ(call("denoise_speech", job), error(c.expected)) << c.id << " " << c.input;
  }
  EXPECT_FALSE(fs::exists(worker_dir_ / "pid"));
  // The array form and a 128-byte id pass.
  script({{"lines", {R"({"type":"done"})"}}});
  EXPECT_EQ(call("denoise_speech", {{"job", {std::string(128, 'a'), in, out}}}), result(nullptr));
}

TEST_F(LocalModels, TheWorkersLinesDecideTheJob) {
  use_worker(LQ_FAKE_JOB_WORKER);
  start_router();
  struct Case {
    std::vector<std::string> lines;
    int exit;
    Answer expected;
    std::vector<double> fractions;
  };
  const std::vector<Case> cases{
      {{R"({"type":"error","message":"first"})", R"({"type":"done","extra":true})"},
       0,
       result(nullptr),
       {}},
      {{R"({"type":"error","message":"one"})", R"({"type":"error","message":"two"})"},
       1,
       error("two"),
       {}},
      {{R"({"type":"done"})"}, 1, error("Noise removal stopped before it finished"), {}},
      {{R"({"type":"progress","fraction":0.5})"},
       0,
       error("Noise removal stopped before it finished"),
       {0.5}},
      {{R"({"type":"progress","fraction":1.5})",
        R"({"fraction":-0.2,"type":"progress","stage":"x"})",
        R"({"type":"Progress","fraction":0.5})", R"({"type":"progress","fraction":"0.5"})", "",
        R"({"type":"progress","fraction":1} x)", "  {\"type\":\"progress\",\"fraction\":1}\r",
        R"({"type":"done"})"},
       0,
       result(nullptr),
       {1, 0, 1}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "job-" + std::to_string(n++);
    script({{"lines", c.lines}, {"exit", c.exit}});
    {
      const std::scoped_lock lock(mutex_);
      events_.clear();
    }
    EXPECT_EQ(call("denoise_speech", denoise_job(id)), c.expected) << id;
    EXPECT_EQ(fractions("speech-denoise-progress"), c.fractions) << id;
  }
}

TEST_F(LocalModels, AnOverlongLineEndsTheJobAndCancelsAnswerAtOnce) {
  use_worker(LQ_FAKE_JOB_WORKER);
  start_router();
  script({{"lines", {R"({"type":"error","message":"said before"})"}},
          {"longLine", 4 * 1024 * 1024 + 1},
          {"hang", true}});
  const auto job = send("denoise_speech", denoise_job("long"));
  const auto pid = started_pid();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(call("cancel_speech_denoise", {{"jobId", "long"}}), result(nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(job->wait(std::chrono::seconds(20)), std::optional<Answer>(error("said before")));
  EXPECT_TRUE(running_in_group(pid).empty());
}

TEST_F(LocalModels, AnOverlongLineAloneEndsAHangingWorker) {
  use_worker(LQ_FAKE_JOB_WORKER);
  start_router();
  script({{"longLine", 4 * 1024 * 1024 + 1}, {"hang", true}});
  EXPECT_EQ(call("denoise_speech", denoise_job("alone")),
            error("Noise removal stopped before it finished"));
}

TEST_F(LocalModels, EarlyCancelsAreRememberedOnceAndInvalidIdsIgnored) {
  use_worker(LQ_FAKE_JOB_WORKER);
  start_router();
  script({{"lines", {R"({"type":"done"})"}}});
  EXPECT_EQ(call("cancel_speech_denoise", {{"jobId", "early"}}), result(nullptr));
  EXPECT_EQ(call("cancel_speech_denoise", {{"jobId", "bad id"}}), result(nullptr));
  EXPECT_EQ(call("denoise_speech", denoise_job("early")), error("Noise removal was canceled"));
  EXPECT_FALSE(fs::exists(worker_dir_ / "pid"));
  EXPECT_EQ(call("denoise_speech", denoise_job("early")), result(nullptr));
  EXPECT_EQ(denoise_->registry.canceled.count("bad id"), 0U);
}

TEST_F(LocalModels, ABuildWithoutAPublishedModelAsksNoServer) {
  start_router();
  EXPECT_EQ(call("download_background_removal_model"),
            error("The background removal model is not published for this build"));
  EXPECT_EQ(call("background_removal_model_status"), result({{"ready", false}, {"bytes", 0}}));
  // The refusal leaves the next download free to run.
  EXPECT_FALSE(removal_->downloading.load());
}

Json cutout_job(const fs::path& data, const fs::path& input, const std::string& id) {
  return {
      {"job",
       {{"jobId", id},
        {"inputPath", input.string()},
        {"outputPath", (data / "projects" / "cutouts" / ("cutout-" + id + ".part.webm")).string()},
        {"width", 64},
        {"height", 48},
        {"fpsNum", 30000},
        {"fpsDen", 1001},
        {"duration", 10.0}}}};
}

TEST_F(LocalModels, ABackgroundCancelEndsTheWorkersWholeProcessGroup) {
  use_worker(LQ_FAKE_JOB_WORKER);
  start_router();
  const auto data = root_.path() / "data";
  std::ofstream(root_.path() / "clip.mp4") << "video";
  fs::create_directories(data / "projects" / "cutouts");
  std::ofstream(data / "projects" / "cutouts" / "cutout-old.part.webm") << "left";
  std::ofstream(data / "projects" / "cutouts" / "cutout-old.webm") << "kept";
  script({{"lines", {R"({"type":"progress","fraction":0.25})"}}, {"child", true}, {"hang", true}});
  const auto job = send("remove_background", cutout_job(data, root_.path() / "clip.mp4", "bg-1"));
  const auto pid = started_pid();
  const auto child = started_pid("child-pid");
  members_seen_ = running_in_group(pid);
  EXPECT_FALSE(fs::exists(data / "projects" / "cutouts" / "cutout-old.part.webm"));
  EXPECT_TRUE(fs::exists(data / "projects" / "cutouts" / "cutout-old.webm"));
  EXPECT_EQ(call("cancel_background_removal", {{"jobId", "bg-1"}}), result(nullptr));
  EXPECT_EQ(job->wait(std::chrono::seconds(20)),
            std::optional<Answer>(error("Background removal stopped before it finished")));
  // Nothing of the group runs on: not the worker, not what it started (an orphan may linger as
  // a zombie until the system reaps it). The orphan was killed, but the system tears it down in
  // its own time: on a loaded machine it can still be on its way out when the answer comes.
  EXPECT_TRUE(
      lq::test::eventually([&] { return running_in_group(pid).empty(); }, std::chrono::seconds(5)));
  EXPECT_NE(std::find(members_seen_.begin(), members_seen_.end(), child), members_seen_.end());
  // The worker's command line.
  EXPECT_EQ(cutout::duration_text(10.0), "10");
  EXPECT_EQ(cutout::duration_text(0.1), "0.1");
  EXPECT_EQ(cutout::duration_text(12.5), "12.5");
}

TEST_F(LocalModels, CutoutJobsAreCheckedInOrder) {
  use_worker(LQ_FAKE_JOB_WORKER);
  start_router();
  const auto data = root_.path() / "data";
  std::ofstream(root_.path() / "clip.mp4") << "video";
  const auto with = [&](const char* key, Json value, const std::string& id = "j") {
    auto job = cutout_job(data, root_.path() / "clip.mp4", id);
    job["job"][key] = std::move(value);
    return job;
  };
  const std::string size_text =
      "Background removal needs a frame size between 4 and 4096 pixels, in multiples of 4";
  for (const int width : {0, 2, 6, 4097, 4100})
    EXPECT_EQ(call("remove_background", with("width", width)), error(size_text));
  EXPECT_EQ(call("remove_background", with("height", 6)), error(size_text));
  EXPECT_EQ(call("remove_background", with("fpsDen", 0)),
            error("Background removal needs a frame rate"));
  for (const double d : {0.0, -1.0}) {
    EXPECT_EQ(call("remove_background", with("duration", d)),
              error("Background removal needs a duration"));
  }
  EXPECT_EQ(call("remove_background", with("inputPath", root_.path().string())),
            error("Background removal needs a video or image file"));
  EXPECT_EQ(call("remove_background",
                 with("outputPath", (data / "projects" / "cutouts" / "x.WEBM").string())),
            error("Background removal writes WebM files"));
  fs::create_directories(data / "projects" / "cutouts2");
  EXPECT_EQ(call("remove_background",
                 with("outputPath", (data / "projects" / "cutouts2" / "x.webm").string())),
            error("Background removal writes into the project cutouts folder"));
  EXPECT_FALSE(fs::exists(worker_dir_ / "pid"));
}

class ModelDownload : public LocalModels {
 protected:
  ModelDownload() {
    fs::create_directories(root_.path() / "server");
    bytes_ = std::string(200000, '\0');
    for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<char>(i * 7 % 251);
    server_.serve_file("model.onnx", bytes_);
    host_.model = {.server = "127.0.0.1:" + std::to_string(server_.port()),
                   .sha256 = digest(bytes_),
                   .size = bytes_.size(),
                   .ca_file = server_.ca_file()};
    route_ = "/models/cutout/" + host_.model.sha256 + "/cutout_768_fp16.onnx";
    server_.set_routes({{route_, {{{"file", "model.onnx"}}}}});
    model_ =
        root_.path() / "data" / "background-removal" / host_.model.sha256 / "cutout_768_fp16.onnx";
  }
  static std::string digest(const std::string& bytes) {
    lq::test::TempDir folder{"lq-digest-"};
    std::ofstream(folder.path() / "f", std::ios::binary) << bytes;
    const std::atomic<bool> never{false};
    return speech::sha256_file_hex(folder.path() / "f", never).value();
  }

  lq::test::HttpsTestServer server_{root_.path() / "server"};
  std::string bytes_;
  std::string route_;
  fs::path model_;
};

TEST_F(ModelDownload, ASecondDownloadResumesWithARangeAndTheModelIsThenReady) {
  start_router();
  server_.set_routes(
      {{route_, {{{"file", "model.onnx"}, {"truncateAt", 70000}}, {{"file", "model.onnx"}}}}});
  EXPECT_EQ(call("background_removal_model_status"), result({{"ready", false}, {"bytes", 200000}}));
  const auto first = call("download_background_removal_model");
  ASSERT_TRUE(std::holds_alternative<std::string>(first));
  const auto kept = fs::file_size(model_.parent_path() / "cutout_768_fp16.part");
  ASSERT_GT(kept, 0U);
  EXPECT_EQ(call("download_background_removal_model"), result(nullptr));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_FALSE(requests[0]["headers"].contains("range"));
  EXPECT_EQ(requests[1]["headers"]["range"], "bytes=" + std::to_string(kept) + "-");
  EXPECT_TRUE(read_text(model_) == bytes_);
  EXPECT_EQ(call("background_removal_model_status"), result({{"ready", true}, {"bytes", 200000}}));
}

TEST_F(ModelDownload, AWrongFileOfTheRightSizeIsNotReady) {
  start_router();
  fs::create_directories(model_.parent_path());
  std::ofstream(model_, std::ios::binary) << std::string(bytes_.size(), 'z');
  EXPECT_EQ(call("background_removal_model_status"), result({{"ready", false}, {"bytes", 200000}}));
  // The download replaces it with the verified file.
  EXPECT_EQ(call("download_background_removal_model"), result(nullptr));
  EXPECT_TRUE(read_text(model_) == bytes_);
}

TEST_F(ModelDownload, OnlyHttpsIsFollowedAndAWrongDigestIsRefused) {
  start_router();
  server_.set_routes(
      {{route_, {{{"status", 302}, {"headers", {{"location", "http://127.0.0.1:9/m"}}}}}}});
  const auto refused = call("download_background_removal_model");
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_TRUE(std::get<std::string>(refused).starts_with("Download failed: "))
      << std::get<std::string>(refused);
  EXPECT_EQ(server_.requests().size(), 1U);
  server_.serve_file("other.onnx", std::string(bytes_.size(), 'q'));
  server_.set_routes({{route_, {{{"file", "other.onnx"}}}}});
  EXPECT_EQ(call("download_background_removal_model"), error("Asset SHA-256 verification failed"));
  EXPECT_FALSE(fs::exists(model_));
  EXPECT_FALSE(fs::exists(model_.parent_path() / "cutout_768_fp16.part"));
}

}  // namespace
}  // namespace lq

// Camera capture with the test camera (an ffmpeg test pattern standing in for a device): the
// list, the sessions and their statuses, and the frames the subscribed pages get.
#include "camera/camera_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "camera/camera_image_codec.h"
#include "ffmpeg_child.h"
#include "platform/cameras.h"

namespace lq::camera {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The statuses a capture reported, in order, with a wait for one of them.
class Statuses {
 public:
  void add(const json& status) {
    const std::lock_guard guard(lock_);
    list_.push_back(status);
    changed_.notify_all();
  }
  bool wait_for(std::uint64_t session, const std::string& status,
                std::chrono::milliseconds limit = 20s) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] {
      for (const auto& entry : list_) {
        if (entry["session"] == session && entry["status"] == status) return true;
      }
      return false;
    });
  }
  std::vector<json> all() {
    const std::lock_guard guard(lock_);
    return list_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<json> list_;
};

class CameraCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv(std::string(platform::kTestCameraVariable).c_str(), "1", 1); }
  void TearDown() override {
    camera_.reset();
    ::unsetenv(std::string(platform::kTestCameraVariable).c_str());
  }

  Statuses statuses_;
  std::unique_ptr<CameraCapture> camera_ =
      std::make_unique<CameraCapture>([this](const json& status) { statuses_.add(status); });
};

const CaptureRequest kTestCamera{
    .id = "testsrc2", .name = "Lumenquill Test Camera", .width = 1280, .height = 720, .fps = 30};

TEST_F(CameraCaptureTest, TheListRecommendsTheTestCamerasHdMode) {
  const json list = list_cameras();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], "testsrc2");
  EXPECT_EQ(list[0]["name"], "Lumenquill Test Camera");
  EXPECT_FALSE(list[0].contains("fallbackName"));
  EXPECT_EQ(list[0]["isDefault"], true);
  EXPECT_EQ(list[0]["width"], 1280);
  EXPECT_EQ(list[0]["height"], 720);
  EXPECT_EQ(list[0]["fps"], 30);
}

TEST_F(CameraCaptureTest, ASessionGoesLiveSendsFramesAndReportsOffWhenStopped) {
  std::mutex lock;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> frames;
  camera_->subscribers()->add(3, [&](std::string_view jpeg) {
    const std::lock_guard guard(lock);
    frames.emplace_back(std::chrono::steady_clock::now(), std::string(jpeg));
    return true;
  });
  EXPECT_EQ(camera_->set_camera_capture(std::nullopt), 0u);
  const auto id = camera_->set_camera_capture(kTestCamera);
  EXPECT_EQ(id, 1u);
  ASSERT_TRUE(statuses_.wait_for(id, "live"));
  ASSERT_TRUE(camera_->pictures()->wait_for_change(camera_->pictures()->picture_generation(), 5s));
  EXPECT_EQ(camera_->ready_session_for(kTestCamera), id);
  CaptureRequest other_rate = kTestCamera;
  other_rate.fps = 15;
  EXPECT_EQ(camera_->ready_session_for(other_rate), std::nullopt);
  // The same request again keeps the session and says nothing.
  const std::size_t reported = statuses_.all().size();
  EXPECT_EQ(camera_->set_camera_capture(kTestCamera), id);
  EXPECT_EQ(statuses_.all().size(), reported);

  for (int i = 0; i < 2000; ++i) {
    if (const std::lock_guard guard(lock); frames.size() >= 20) break;
    std::this_thread::sleep_for(10ms);
  }
  // The subscriber is dropped once its send says its page is gone.
  camera_->subscribers()->add(4, [](std::string_view) { return false; });
  EXPECT_EQ(camera_->set_camera_capture(std::nullopt), 0u);
  EXPECT_TRUE(statuses_.wait_for(id, "off", 1s));
  EXPECT_FALSE(camera_->session_active(id));
  EXPECT_EQ(camera_->pictures()->read(), nullptr);

  const auto all = statuses_.all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (json{{"session", 1}, {"status", "starting"}}));
  EXPECT_EQ(all[1], (json{{"session", 1}, {"status", "live"}}));
  EXPECT_EQ(all[2], (json{{"session", 1}, {"status", "off"}}));

  const std::lock_guard guard(lock);
  ASSERT_GE(frames.size(), 20u);
  const auto decoded = decode_camera_jpeg(frames.back().second);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value().width, 960u);
  EXPECT_EQ(decoded.value().height, 540u);
}

TEST_F(CameraCaptureTest, EndingASessionStopsOnlyThatSession) {
  EXPECT_EQ(camera_->current_session_id(), std::nullopt);
  const auto first = camera_->set_camera_capture(kTestCamera);
  ASSERT_TRUE(statuses_.wait_for(first, "live"));
  CaptureRequest other = kTestCamera;
  other.width = 640;
  other.height = 480;
  const auto second = camera_->set_camera_capture(other);
  EXPECT_EQ(camera_->current_session_id(), second);
  // The bar closed while the first session ran: by now it was replaced, so nothing stops.
  camera_->end_camera_session(first);
  EXPECT_FALSE(statuses_.wait_for(second, "off", 0ms));
  EXPECT_EQ(camera_->current_session_id(), second);
  camera_->end_camera_session(second);
  EXPECT_EQ(camera_->current_session_id(), std::nullopt);
  EXPECT_TRUE(statuses_.wait_for(second, "off", 1s));
}

TEST_F(CameraCaptureTest, ACameraFasterThanThirtyASecondGivesAtMostThirtyJpegsASecond) {
  std::atomic<int> published = 0;
  camera_->pictures()->set_picture_listener([&] { ++published; });
  std::mutex lock;
  std::vector<std::chrono::steady_clock::time_point> frames;
  camera_->subscribers()->add(5, [&](std::string_view) {
    const std::lock_guard guard(lock);
    frames.push_back(std::chrono::steady_clock::now());
    return true;
  });
  const CaptureRequest fast{
      .id = "testsrc2", .name = "Lumenquill Test Camera", .width = 640, .height = 360, .fps = 60};
  const auto id = camera_->set_camera_capture(fast);
  ASSERT_TRUE(statuses_.wait_for(id, "live"));
  std::this_thread::sleep_for(3s);
  camera_->set_camera_capture(std::nullopt);
  camera_->pictures()->set_picture_listener(nullptr);
  const std::lock_guard guard(lock);
  ASSERT_GE(frames.size(), 10u);
  const double seconds = std::chrono::duration<double>(frames.back() - frames.front()).count();
  EXPECT_LE(static_cast<double>(frames.size() - 1), seconds * 30 + 1)
      << frames.size() << " JPEGs of " << published.load() << " pictures in " << seconds << " s";
}

TEST_F(CameraCaptureTest, ACameraThatCannotBeOpenedIsUnavailableAndANewRequestStartsAgain) {
  const CaptureRequest missing{
      .id = "/dev/video99", .name = "Nobody's Camera", .width = 640, .height = 480, .fps = 30};
  const auto started = std::chrono::steady_clock::now();
  const auto id = camera_->set_camera_capture(missing);
  ASSERT_TRUE(statuses_.wait_for(id, "unavailable"));
  // Eight attempts, 250 ms apart, and no second pass.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1700ms);
  const auto all = statuses_.all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]["message"], "The camera could not be opened.");
  EXPECT_FALSE(camera_->session_active(id));
  // The same request after a failure is a new session.
  const auto again = camera_->set_camera_capture(missing);
  EXPECT_EQ(again, id + 1);
  EXPECT_TRUE(statuses_.wait_for(again, "starting", 1s));
  // Switching away stops the old session completely before the new one starts.
  const auto test_camera = camera_->set_camera_capture(kTestCamera);
  EXPECT_EQ(test_camera, again + 1);
  ASSERT_TRUE(statuses_.wait_for(test_camera, "live"));
  const auto after = statuses_.all();
  std::size_t old_end = 0, new_start = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i]["session"] == again && after[i]["status"] != "starting") old_end = i;
    if (after[i]["session"] == test_camera && after[i]["status"] == "starting") new_start = i;
  }
  EXPECT_GT(old_end, 0u);
  EXPECT_LT(old_end, new_start);
}

TEST_F(CameraCaptureTest, ACameraThatFailsAfterItsPicturesIsUnavailableAtOnce) {
  const auto id = camera_->set_camera_capture(kTestCamera);
  ASSERT_TRUE(statuses_.wait_for(id, "live"));
  const auto pid = recording::ffmpeg_child_pid();
  ASSERT_TRUE(pid);
  ASSERT_EQ(::kill(*pid, SIGKILL), 0);
  ASSERT_TRUE(statuses_.wait_for(id, "unavailable", 5s));
  const auto all = statuses_.all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2]["message"], "The camera stopped sending pictures.");
  EXPECT_FALSE(camera_->session_active(id));
  EXPECT_EQ(camera_->pictures()->read(), nullptr);
}

TEST_F(CameraCaptureTest, UnusableSamplesFailEachOfThreePassesBeforeTheCameraIsUnavailable) {
  const CaptureRequest broken{
      .id = "testsrc2", .name = "Lumenquill Test Camera", .width = 160, .height = 120, .fps = 30};
  const auto started = std::chrono::steady_clock::now();
  const auto id = camera_->set_camera_capture(broken);
  ASSERT_TRUE(statuses_.wait_for(id, "unavailable", 60s));
  // Three passes of 90 samples at 30 a second, 500 ms apart, and never live.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 8s);
  const auto all = statuses_.all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1]["message"], "The camera stopped sending pictures.");
}

}  // namespace
}  // namespace lq::camera

namespace lq::platform {
namespace {

TEST(V4l2Cameras, OnlyVideoCaptureNodesOpen) {
  ::unsetenv(std::string(kTestCameraVariable).c_str());
  // Only device nodes are opened by id; a file, a missing node or a name nobody has is refused.
  for (const auto& [id, name] :
       {std::pair{"/dev/null", ""}, std::pair{"/etc/passwd", ""}, std::pair{"/dev/video999", ""},
        std::pair{"/dev/video999", "No Such Camera"}}) {
    const auto opened = open_camera(id, name);
    ASSERT_FALSE(opened) << id;
    EXPECT_EQ(opened.error(), "The camera could not be opened.") << id;
  }
  // Every listed camera opened and described itself with at least one usable mode.
  for (const auto& device : list_camera_devices()) {
    EXPECT_TRUE(device.id.starts_with("/dev/video")) << device.id;
    ASSERT_FALSE(device.modes.empty()) << device.id;
    for (const auto& mode : device.modes) {
      EXPECT_GT(mode.width * mode.height * mode.fps, 0u) << device.id;
    }
  }
}

}  // namespace
}  // namespace lq::platform

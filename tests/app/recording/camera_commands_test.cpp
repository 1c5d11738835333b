// The camera commands as the pages call them: their arguments, the frame subscription on the
// page's channel, and the screen-and-camera start's request.
#include "commands/camera_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "camera/camera_image_codec.h"
#include "dispatch_test_support.h"
#include "platform/cameras.h"

namespace lq {
namespace {

using namespace std::chrono_literals;
using test_support::Answer;
using test_support::error;
using test_support::RecordingChannel;
using test_support::RecordingResponder;
using test_support::result;

class CameraCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(std::string(platform::kTestCameraVariable).c_str(), "1", 1);
    auto host = std::make_shared<recording::RecorderHost>();
    host->camera = camera_;
    register_camera_commands(router_, camera_, recording::Recorder::create(host));
  }
  void TearDown() override {
    camera_->set_camera_capture(std::nullopt);
    ::unsetenv(std::string(platform::kTestCameraVariable).c_str());
  }

  Answer call(const std::string& command, Json args, std::shared_ptr<Channel> channel = nullptr) {
    const auto responder = std::make_shared<RecordingResponder>();
    auto invocation = test_support::invocation(command, std::move(args), responder);
    invocation.open_channel = [channel](const Json&) { return channel; };
    EXPECT_TRUE(router_.handle_invoke(std::move(invocation))) << command;
    return responder->wait(20s).value_or(error("no answer"));
  }

  std::shared_ptr<camera::CameraCapture> camera_ =
      std::make_shared<camera::CameraCapture>([](const Json&) {});
  CommandRouter router_{std::make_shared<test_support::ThreadRunner>()};
};

TEST_F(CameraCommandsTest, ACaptureRequestNeedsItsFiveMembers) {
  const Json camera = {{"id", "testsrc2"}, {"name", "Lumenquill Test Camera"},
                       {"width", 640},     {"height", 480},
                       {"fps", 30},        {"isDefault", true}};
  struct Case {
    Json camera;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {Json::array(), "expected a map, but is array"},
      {Json::object(), "missing field `id`"},
      {{{"id", 3}, {"name", "x"}}, "`id` must be a string"},
      {{{"id", "a"}, {"name", "x"}, {"width", -1}, {"height", 1}, {"fps", 1}},
       "`width` must be an unsigned 32-bit number"},
      {{{"id", "a"}, {"name", "x"}, {"width", 1}, {"height", 4294967296}, {"fps", 1}},
       "`height` must be an unsigned 32-bit number"},
      {{{"id", "a"}, {"name", "x"}, {"width", 1}, {"height", 1}}, "missing field `fps`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("set_camera_capture", {{"camera", c.camera}}),
              error("invalid args `camera` for command `set_camera_capture`: " + c.reason))
        << c.camera.dump();
  }
  EXPECT_EQ(call("set_camera_capture", {{"camera", nullptr}}), result(0));
  EXPECT_EQ(call("set_camera_capture", {{"camera", camera}}), result(1));
  EXPECT_EQ(call("set_camera_capture", {{"camera", camera}}), result(1));
  EXPECT_EQ(call("set_camera_capture", Json::object()), result(0));
}

TEST_F(CameraCommandsTest, SubscribedChannelsGetJpegsUntilTheyUnsubscribe) {
  const auto channel = std::make_shared<RecordingChannel>();
  EXPECT_EQ(call("subscribe_camera_frames", {{"onFrame", {{"__lqChannel", 12}}}}, channel),
            result(12));
  EXPECT_EQ(call("subscribe_camera_frames", {{"onFrame", "nope"}}, channel),
            error("invalid args `onFrame` for command `subscribe_camera_frames`: expected a "
                  "channel"));
  EXPECT_EQ(call("set_camera_capture", {{"camera",
                                         {{"id", "testsrc2"},
                                          {"name", "Lumenquill Test Camera"},
                                          {"width", 640},
                                          {"height", 480},
                                          {"fps", 30}}}}),
            result(1));
  for (int i = 0; i < 2000 && channel->messages().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(channel->messages().empty());
  const auto messages = channel->messages();
  ASSERT_TRUE(messages.front().is_binary());
  const auto& bytes = messages.front().get_binary();
  const auto decoded = camera::decode_camera_jpeg(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value().width, 640u);

  EXPECT_EQ(call("unsubscribe_camera_frames", {{"id", 12}}), result(nullptr));
  EXPECT_EQ(call("unsubscribe_camera_frames", {{"id", 12}}), result(nullptr));
  const std::size_t received = channel->messages().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(channel->messages().size(), received + 1);
  EXPECT_TRUE(camera_->subscribers()->empty());
}

TEST_F(CameraCommandsTest, AScreenAndCameraStartNeedsBothTakes) {
  const Json take = {{"ffmpegArgs", Json::array()}, {"outputPath", "/tmp/x.mkv"}};
  EXPECT_EQ(call("start_dual_recording", {{"request", {{"screen", take}}}}),
            error("invalid args `request` for command `start_dual_recording`: missing field "
                  "`camera`"));
  EXPECT_EQ(call("start_dual_recording",
                 {{"request", {{"screen", take}, {"camera", {{"outputPath", "/tmp/y.mkv"}}}}}}),
            error("invalid args `request` for command `start_dual_recording`: missing field "
                  "`ffmpegArgs`"));
}

}  // namespace
}  // namespace lq

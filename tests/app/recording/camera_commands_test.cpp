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

namespace lq {
namespace {

Result<recording::CameraOverlaySettings> overlay_update(Json args) {
  const Invocation invocation{.command = "update_camera_overlay", .args = std::move(args)};
  try {
    return read_overlay_update(Args(invocation));
  } catch (const CommandError& error) {
    return Failure{error.message};
  }
}

TEST(CameraOverlayUpdate, ShowAndSizeAloneAreACompleteUpdate) {
  const auto update =
      overlay_update({{"update", {{"show", true}, {"width", 256}, {"height", 144}}}});
  ASSERT_TRUE(update) << update.error();
  EXPECT_EQ(update.value(),
            (recording::CameraOverlaySettings{.width = 256,
                                              .height = 144,
                                              .corner_radius = 8,
                                              .show = true,
                                              .mirror = false,
                                              .live = false,
                                              .captured = true,
                                              .dark = std::nullopt,
                                              .shape = recording::OverlayShape::kRectangle}));
  const auto full =
      overlay_update({{"update",
                       {{"show", false},
                        {"width", 168.5},
                        {"height", 168},
                        {"cornerRadius", 0},
                        {"hmonitor", "-5"},
                        {"dark", true},
                        {"captured", false},
                        {"mirror", true},
                        {"shape", "circle"},
                        {"crop", {{"left", 0.1}, {"top", 0}, {"width", 0.8}, {"height", 1}}},
                        {"live", true},
                        {"note", "Starting camera…"},
                        {"other", "ignored"}}}});
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full.value(),
            (recording::CameraOverlaySettings{.crop = recording::CardCrop{0.1, 0, 0.8, 1},
                                              .hmonitor = "-5",
                                              .note = "Starting camera…",
                                              .width = 168.5,
                                              .height = 168,
                                              .corner_radius = 0,
                                              .show = false,
                                              .mirror = true,
                                              .live = true,
                                              .captured = false,
                                              .dark = true,
                                              .shape = recording::OverlayShape::kCircle}));
  const auto nulls = overlay_update({{"update",
                                      {{"show", true},
                                       {"width", 1},
                                       {"height", 1},
                                       {"crop", nullptr},
                                       {"dark", nullptr},
                                       {"hmonitor", nullptr},
                                       {"note", nullptr}}}});
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_EQ(nulls.value().crop, std::nullopt);
  EXPECT_EQ(nulls.value().dark, std::nullopt);
}

TEST(CameraOverlayUpdate, AMissingOrMistypedValueFailsTheCommand) {
  const Json base = {{"show", true}, {"width", 256}, {"height", 144}};
  const auto with = [&](const char* key, Json value) {
    Json update = base;
    update[key] = std::move(value);
    return Json{{"update", update}};
  };
  const auto without = [&](const char* key) {
    Json update = base;
    update.erase(key);
    return Json{{"update", update}};
  };
  struct Case {
    std::string name;
    Json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no update", Json::object(), "command update_camera_overlay missing required key update"},
      {"an update that is a list",
       {{"update", Json::array()}},
       "invalid args `update` for command `update_camera_overlay`: expected a map, but is array"},
      {"no width", without("width"), "command update_camera_overlay missing required key width"},
      {"no height", without("height"), "command update_camera_overlay missing required key height"},
      {"no show", without("show"), "command update_camera_overlay missing required key show"},
      {"show null", with("show", nullptr),
       "command update_camera_overlay missing required key show"},
      {"a width in text", with("width", "100"), "invalid args `width`"},
      {"another case", with("shape", "Circle"), "invalid args `shape`"},
      {"an oval", with("shape", "oval"), "invalid args `shape`"},
      {"a corner radius of null", with("cornerRadius", nullptr), "invalid args `cornerRadius`"},
      {"a crop without height", with("crop", {{"left", 0.1}, {"top", 0}, {"width", 0.8}}),
       "invalid args `crop` for command `update_camera_overlay`: missing field `height`"},
      {"a display handle as a number", with("hmonitor", 5), "invalid args `hmonitor`"},
      {"dark as a number", with("dark", 1), "invalid args `dark`"},
  };
  for (const auto& c : cases) {
    const auto update = overlay_update(c.args);
    ASSERT_FALSE(update) << c.name;
    EXPECT_TRUE(update.error().starts_with(c.error)) << c.name << ": " << update.error();
  }
}

}  // namespace
}  // namespace lq

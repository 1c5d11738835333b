// Camera pictures on their way to the pages: the shared latest picture and its waiters, the
// preview JPEGs, and the recording's preview stream cut into pictures, decoded and passed on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "camera/camera_image_codec.h"
#include "file_io.h"
#include "loopback_client.h"
#include "os/process.h"
#include "recording/camera_feeders.h"

namespace lq::recording {
namespace {

using namespace std::chrono_literals;
using camera::CameraPicture;

CameraPicture solid(std::uint32_t width, std::uint32_t height, std::uint8_t blue,
                    std::uint8_t green, std::uint8_t red) {
  CameraPicture picture{.pixels = {}, .width = width, .height = height};
  for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
    picture.pixels.insert(picture.pixels.end(), {blue, green, red, 255});
  }
  return picture;
}

std::string jpeg_of(const CameraPicture& picture) {
  auto jpeg = platform::encode_bgra_jpeg(picture.pixels.data(), picture.width, picture.height, 90);
  EXPECT_TRUE(jpeg) << jpeg.error();
  return jpeg.value();
}

// The same JPEG with the size in its frame header changed: the header alone claims the size.
std::string with_claimed_size(std::string jpeg, std::uint16_t width, std::uint16_t height) {
  const auto frame = jpeg.find("\xFF\xC0", 2, 2);
  EXPECT_NE(frame, std::string::npos);
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

TEST(LatestCameraPicture, EveryPublishAndClearWakesTheWaiters) {
  camera::LatestCameraPicture store;
  int notified = 0;
  store.set_picture_listener([&] { ++notified; });
  const auto seen = store.picture_generation();
  std::thread publisher([&] {
    std::this_thread::sleep_for(50ms);
    store.publish_camera_picture(solid(2, 2, 1, 2, 3));
  });
  const auto woken = store.wait_for_change(seen, 5s);
  publisher.join();
  ASSERT_TRUE(woken);
  EXPECT_EQ(woken->width, 2u);
  // A reader's picture outlives a clear, which wakes waiters too and leaves the slot empty.
  const auto before_clear = store.picture_generation();
  std::thread clearer([&] {
    std::this_thread::sleep_for(50ms);
    store.clear_camera_picture();
  });
  EXPECT_EQ(store.wait_for_change(before_clear, 5s), nullptr);
  clearer.join();
  EXPECT_EQ(woken->pixels.size(), 16u);
  EXPECT_EQ(notified, 2);
  EXPECT_NE(store.picture_generation(), before_clear);
}

TEST(CameraJpeg, EncodesTheScaledPictureAndRefusesAMismatchedOne) {
  const auto jpeg = camera::encode_camera_jpeg(solid(1280, 720, 200, 100, 50));
  ASSERT_TRUE(jpeg) << jpeg.error();
  const auto decoded = camera::decode_camera_jpeg(jpeg.value());
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value().width, 960u);
  EXPECT_EQ(decoded.value().height, 540u);
  const auto& px = decoded.value().pixels;
  EXPECT_NEAR(px[0], 200, 6);
  EXPECT_NEAR(px[1], 100, 6);
  EXPECT_NEAR(px[2], 50, 6);
  EXPECT_EQ(px[3], 255);

  CameraPicture short_one = solid(4, 4, 0, 0, 0);
  short_one.pixels.pop_back();
  EXPECT_FALSE(camera::encode_camera_jpeg(short_one));
  EXPECT_FALSE(camera::encode_camera_jpeg(CameraPicture{.pixels = {}, .width = 0, .height = 4}));
}

TEST(CameraJpeg, AHeaderClaimingAHugePictureIsADecodingFailure) {
  const std::string small = jpeg_of(solid(16, 16, 10, 20, 30));
  for (const auto& [width, height] :
       {std::pair{60000, 60000}, std::pair{4097, 16}, std::pair{16, 4097}}) {
    const auto decoded = camera::decode_camera_jpeg(with_claimed_size(
        small, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)));
    ASSERT_FALSE(decoded) << width << "x" << height;
    EXPECT_TRUE(decoded.error().starts_with("The JPEG decoder failed: ")) << decoded.error();
  }
  EXPECT_FALSE(camera::decode_camera_jpeg("\xFF\xD8\xFF\xD9"));
}

TEST(PreviewStream, OnlyTheNewestCompletePictureOfARead) {
  struct Case {
    const char* what;
    std::string pending;
    std::optional<std::string> picture;
    std::string left;
  };
  const std::vector<Case> cases = {
      {"two pictures: the second",
       "\xFF\xD8"
       "a\xFF\xD9\xFF\xD8"
       "b\xFF\xD9",
       "\xFF\xD8"
       "b\xFF\xD9",
       ""},
      {"an unfinished picture waits from its start",
       "xx\xFF\xD8"
       "abc",
       std::nullopt,
       "\xFF\xD8"
       "abc"},
      {"a picture then the start of the next",
       "\xFF\xD8\xFF\xD9zz\xFF\xD8"
       "c",
       "\xFF\xD8\xFF\xD9",
       "\xFF\xD8"
       "c"},
      {"a trailing FF is kept", "junk\xFF", std::nullopt, "\xFF"},
      {"bytes outside pictures are dropped",
       "\xFF\xD8"
       "a\xFF\xD9 tail",
       "\xFF\xD8"
       "a\xFF\xD9",
       ""},
      {"FF D8 FF D9 is a picture", "\xFF\xD8\xFF\xD9", "\xFF\xD8\xFF\xD9", ""},
      {"three bytes cannot end a picture", "\xFF\xD8\xFF", std::nullopt, "\xFF\xD8\xFF"},
      {"nothing", "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::string pending = c.pending;
    EXPECT_EQ(cut_preview_pictures(pending), c.picture) << c.what;
    EXPECT_EQ(pending, c.left) << c.what;
  }
  // A start marker split across two reads is found.
  std::string pending = "zz\xFF";
  EXPECT_FALSE(cut_preview_pictures(pending));
  pending +=
      "\xD8"
      "q\xFF\xD9";
  EXPECT_EQ(cut_preview_pictures(pending), std::string("\xFF\xD8"
                                                       "q\xFF\xD9"));
}

TEST(PreviewFeeder, ACraftedHugeJpegIsSkippedWithOneLogLineAndTheRestShown) {
  auto listener = platform::LoopbackListener::open();
  ASSERT_TRUE(listener);
  const auto port = listener.value().port();
  auto pictures = std::make_shared<camera::LatestCameraPicture>();
  auto subscribers = std::make_shared<camera::FrameSubscribers>();
  std::mutex sent_lock;
  std::condition_variable sent_more;
  std::vector<std::string> sent;
  subscribers->add(7, [&](std::string_view jpeg) {
    const std::lock_guard guard(sent_lock);
    sent.emplace_back(jpeg);
    sent_more.notify_all();
    return true;
  });
  std::vector<std::string> log;
  std::thread feeder(
      run_recording_preview_feeder,
      PreviewFeederJob{.pictures = pictures,
                       .subscribers = subscribers,
                       .warn = [&](std::string_view line) { log.emplace_back(line); },
                       .listener = std::move(listener).value(),
                       .stop = std::make_shared<std::atomic<bool>>(false),
                       .encoder_pid = os::own_process_id(),
                       .sockets = std::make_shared<FeederSockets>()});
  const std::string good = jpeg_of(solid(64, 48, 0, 0, 255));
  const std::string huge = with_claimed_size(jpeg_of(solid(16, 16, 0, 255, 0)), 60000, 60000);
  {
    const FileDescriptor encoder = connect_to(port);
    // Each picture once the last one was passed on, so that the feeder sees them one by one.
    for (const std::string* picture : {&huge, &huge, &good}) {
      std::unique_lock guard(sent_lock);
      const std::size_t before = sent.size();
      ASSERT_EQ(write_all(encoder.get(), *picture), 0);
      ASSERT_TRUE(sent_more.wait_for(guard, 10s, [&] { return sent.size() > before; }));
    }
    ASSERT_TRUE(pictures->read());
    EXPECT_EQ(pictures->read()->width, 64u);
  }
  feeder.join();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with(
      "[camera overlay] could not show the recording's camera picture: The JPEG decoder failed: "))
      << log[0];
  // Every picture reached the subscriber, and the stream's end cleared the shown picture.
  EXPECT_EQ(sent, (std::vector<std::string>{huge, huge, good}));
  EXPECT_EQ(pictures->read(), nullptr);
}

}  // namespace
}  // namespace lq::recording

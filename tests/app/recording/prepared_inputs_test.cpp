// The loopback inputs a prepare command leaves for the next take: one listener per stream asked
// for, replaced by the next prepare of its kind, and closed when no take used them in time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "file_io.h"
#include "recording/recorder.h"

namespace lq::recording {
namespace {

using namespace std::chrono_literals;

// Whether something listens at the URL "tcp://127.0.0.1:<port>".
bool listening(const std::string& url) {
  const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
  FileDescriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::shared_ptr<Recorder> recorder(std::chrono::milliseconds life = kPreparedListenerLife) {
  auto host = std::make_shared<RecorderHost>();
  host->send_event = [](std::string_view, const nlohmann::json&) {};
  host->prepared_listener_life = life;
  return Recorder::create(host);
}

TEST(PreparedInputs, EachStreamGetsItsOwnListenerUntilTheNextPrepare) {
  const auto r = recorder();
  const auto first = r->prepare_recording(true, true, true, std::nullopt);
  ASSERT_TRUE(first) << first.error();
  const PreparedInputs& urls = first.value();
  ASSERT_TRUE(urls.desktop && urls.mic && urls.camera_preview);
  EXPECT_FALSE(urls.camera_input);
  EXPECT_NE(*urls.desktop, *urls.mic);
  for (const auto& url : {*urls.desktop, *urls.mic, *urls.camera_preview}) {
    EXPECT_TRUE(url.starts_with("tcp://127.0.0.1:")) << url;
    EXPECT_TRUE(listening(url)) << url;
  }
  // A prepare with nothing asked for closes what the last one left.
  const auto none = r->prepare_recording(false, false, false, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none.value().desktop || none.value().mic || none.value().camera_preview);
  for (const auto& url : {*urls.desktop, *urls.mic, *urls.camera_preview}) {
    EXPECT_FALSE(listening(url)) << url;
  }
  // The screen-and-camera prepare's preview is closed by the next screen prepare.
  const auto dual = r->prepare_dual_recording(true, true, true);
  ASSERT_TRUE(dual);
  ASSERT_TRUE(dual.value().camera_preview && dual.value().screen_desktop);
  ASSERT_TRUE(r->prepare_recording(false, false, false, std::nullopt));
  EXPECT_FALSE(listening(*dual.value().camera_preview));
  EXPECT_TRUE(listening(*dual.value().screen_desktop));
}

TEST(PreparedInputs, ACameraInputForACameraTheCoreDoesNotCaptureIsRefused) {
  const auto r = recorder();
  const auto earlier = r->prepare_recording(true, false, false, std::nullopt);
  const auto refused = r->prepare_recording(
      true, true, false,
      camera::CaptureRequest{
          .id = "/dev/video0", .name = "Cam", .width = 640, .height = 480, .fps = 30});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "The camera preview is not ready. Wait for a live picture, then try again.");
  EXPECT_FALSE(listening(*earlier.value().desktop));
}

TEST(PreparedInputs, ListenersNoTakeUsedAreClosedWhenTheirTimeIsUp) {
  const auto r = recorder(300ms);
  const auto urls = r->prepare_recording(true, true, false, std::nullopt);
  ASSERT_TRUE(urls);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(listening(*urls.value().mic));
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(listening(*urls.value().mic));
  EXPECT_FALSE(listening(*urls.value().desktop));
  // A new prepare starts a new life.
  const auto again = r->prepare_recording(false, true, false, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_TRUE(listening(*again.value().mic));
}

}  // namespace
}  // namespace lq::recording

// Sound from a sound server of the suite's own (null outputs, one of them replayed as a
// microphone): the device lists the pickers show, the fallback to the default device, a take's
// capture thread that goes on with silence when its microphone goes away or stalls, and stops
// that answer at once whatever the device does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_client.h"
#include "os/process.h"
#include "platform/sound_devices.h"
#include "recording/audio_capture.h"
#include "recording/levels.h"
#include "temp_dir.h"

namespace lq::recording {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SoundServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir("lq-sound-");
    const fs::path runtime = dir_->path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    environment_ = "HOME=" + dir_->path().string() + " XDG_RUNTIME_DIR=" + runtime.string();
    server_ = new os::SupervisedChild(os::start_supervised_program(
        "/usr/bin/env",
        {"HOME=" + dir_->path().string(), "XDG_RUNTIME_DIR=" + runtime.string(),
         "/usr/bin/pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
         "--disable-shm=yes", "--load=module-native-protocol-unix",
         "--load=module-null-sink sink_name=desk format=float32le rate=48000 "
         "sink_properties=device.description=Desk",
         "--load=module-null-sink sink_name=micsink format=float32le rate=48000 "
         "sink_properties=device.description=MicFeed"}));
    ASSERT_EQ(server_->start_error, 0);
    // The clients of this process reach it by its socket and cookie.
    ::setenv("PULSE_SERVER", ("unix:" + (runtime / "pulse" / "native").string()).c_str(), 1);
    ::setenv("PULSE_COOKIE", (dir_->path() / ".config" / "pulse" / "cookie").c_str(), 1);
    for (int i = 0; i < 100 && !platform::list_sound_devices(platform::SoundDirection::kOutput);
         ++i) {
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(platform::list_sound_devices(platform::SoundDirection::kOutput));
  }
  static void TearDownTestSuite() {
    if (server_ != nullptr && server_->pid > 0) {
      os::kill_process_group(server_->pid);
      os::reap_child(server_->pid);
    }
    delete server_;
    delete dir_;
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("PULSE_COOKIE");
  }

  // pactl on the suite's server; its output.
  static std::string pactl(const std::string& args) {
    std::string output;
    FILE* pipe = ::popen(("env " + environment_ + " pactl " + args).c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }

  // A microphone replaying the "micsink" output; the module's index.
  static std::string load_microphone() {
    return pactl(
        "load-module module-remap-source source_name=mic master=micsink.monitor "
        "source_properties=device.description=Mic");
  }

  static test::TempDir* dir_;
  static os::SupervisedChild* server_;
  static std::string environment_;
};

test::TempDir* SoundServer::dir_ = nullptr;
os::SupervisedChild* SoundServer::server_ = nullptr;
std::string SoundServer::environment_;

TEST_F(SoundServer, ListsMicrophonesWithoutMonitorsAndOutputsWithTheirDefaultFirst) {
  const std::string module = load_microphone();
  pactl("set-default-sink micsink");
  pactl("set-default-source mic");
  const auto inputs = platform::list_sound_devices(platform::SoundDirection::kInput);
  ASSERT_TRUE(inputs) << inputs.error();
  ASSERT_EQ(inputs.value().size(), 1u);
  EXPECT_EQ(inputs.value()[0].id, "mic");
  EXPECT_EQ(inputs.value()[0].name, "Mic");
  EXPECT_TRUE(inputs.value()[0].is_default);

  const auto outputs = platform::list_sound_devices(platform::SoundDirection::kOutput);
  ASSERT_TRUE(outputs) << outputs.error();
  ASSERT_EQ(outputs.value().size(), 2u);
  EXPECT_EQ(outputs.value()[0].id, "micsink");
  EXPECT_TRUE(outputs.value()[0].is_default);
  EXPECT_EQ(outputs.value()[1].id, "desk");
  EXPECT_EQ(outputs.value()[1].name, "Desk");
  EXPECT_FALSE(outputs.value()[1].is_default);
  pactl("set-default-sink desk");
  pactl("unload-module " + module);

  // Without a microphone there is none to list and none to record.
  EXPECT_TRUE(platform::list_sound_devices(platform::SoundDirection::kInput).value().empty());
  const auto none = platform::SoundCapture::open(platform::SoundDirection::kInput, {}, 480);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no input device: No such entity");
}

TEST_F(SoundServer, AnIdThatNamesNoDeviceRecordsTheDefault) {
  for (const auto& id : {std::optional<std::string>("unplugged"), std::optional<std::string>(""),
                         std::optional<std::string>()}) {
    auto stream = platform::SoundCapture::open(platform::SoundDirection::kOutput, id, 480);
    ASSERT_TRUE(stream) << stream.error();
    // An idle null output renders in blocks of up to 2 s, so the first sound may take that long.
    std::vector<float> packet(480 * 2);
    std::size_t frames = 0;
    for (const auto until = Clock::now() + 3s; frames == 0 && Clock::now() < until;) {
      const auto taken = stream.value()->take_available(packet);
      ASSERT_TRUE(taken) << taken.error();
      frames = taken.value();
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_GT(frames, 0u);
  }
}

// A take's capture thread on the suite's microphone, with this process playing the encoder: what
// the thread sends and logs, and the bytes the encoder has read from it.
struct MicTake {
  std::mutex lock;
  std::vector<std::pair<std::string, nlohmann::json>> sent;
  std::vector<std::string> log;
  std::shared_ptr<Guarded<std::optional<Clock::time_point>>> capture_start =
      std::make_shared<Guarded<std::optional<Clock::time_point>>>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::thread feeder;
  FileDescriptor encoder{-1};
  std::size_t total = 0;

  MicTake() {
    auto listener = platform::LoopbackListener::open();
    if (!listener) throw std::runtime_error(listener.error());
    const std::uint16_t port = listener.value().port();
    capture_start->value = Clock::now();
    feeder = std::thread(
        run_audio_capture,
        AudioCaptureJob{.send =
                            [this](std::string_view event, const nlohmann::json& payload) {
                              const std::lock_guard guard(lock);
                              sent.emplace_back(event, payload);
                            },
                        .warn =
                            [this](std::string_view line) {
                              const std::lock_guard guard(lock);
                              log.emplace_back(line);
                            },
                        .source = AudioSourceKind::Mic,
                        .device_id = "mic",
                        .listener = std::move(listener).value(),
                        .stop = stop,
                        .capture_start = capture_start,
                        .encoder_pid = getpid(),
                        .sockets = std::make_shared<FeederSockets>()});
    encoder = connect_to(port);
  }
  MicTake(const MicTake&) = delete;
  MicTake& operator=(const MicTake&) = delete;
  ~MicTake() {
    stop->store(true);
    encoder.close();
    if (feeder.joinable()) feeder.join();
  }

  // Reads what arrives until `until`; the bytes read meanwhile.
  std::size_t read_until(Clock::time_point until) {
    const std::size_t before = total;
    char buffer[65536];
    while (Clock::now() < until) {
      const ssize_t got = ::recv(encoder.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) total += static_cast<std::size_t>(got);
      std::this_thread::sleep_for(2ms);
    }
    return total - before;
  }
  std::size_t read_for(Clock::duration span) { return read_until(Clock::now() + span); }

  std::vector<nlohmann::json> warnings() {
    const std::lock_guard guard(lock);
    std::vector<nlohmann::json> found;
    for (const auto& [event, payload] : sent) {
      if (event == kRecordingWarningEvent) found.push_back(payload);
    }
    return found;
  }
};

TEST_F(SoundServer, AMicrophoneThatGoesAwayMidTakeLeavesSilenceAndOneWarning) {
  const std::string module = load_microphone();
  MicTake take;
  // An idle null output renders in blocks of up to 2 s, so the first sound may take that long.
  EXPECT_GT(take.read_for(3000ms), 0u) << "the microphone's sound";
  pactl("unload-module " + module);
  const auto deadline = Clock::now() + 5s;
  while (take.warnings().empty() && Clock::now() < deadline) take.read_for(50ms);
  const auto warnings = take.warnings();
  ASSERT_EQ(warnings.size(), 1u);
  const std::string message = warnings[0].at("message");
  EXPECT_TRUE(message.starts_with("Microphone stopped recording: ")) << message;
  // The stream keeps pace with the clock: about 48,000 frames of 8 bytes a second.
  const std::size_t after = take.read_for(1000ms);
  EXPECT_GT(after, 48000u * 8 / 2);
  EXPECT_LT(after, 48000u * 8 * 2);
  take.stop->store(true);
  take.feeder.join();
  EXPECT_EQ(take.warnings().size(), 1u);
  const std::lock_guard guard(take.lock);
  ASSERT_EQ(take.log.size(), 1u);
  EXPECT_TRUE(take.log[0].starts_with("[recorder] Mic audio capture ended: ")) << take.log[0];
}

// A suspended source delivers nothing and reports no error: the take's stream must go on as
// silence at the clock's pace, and the stop must not wait for a packet that never comes.
TEST_F(SoundServer, ASuspendedMicrophoneBecomesSilenceAndStopsAnswerAtOnce) {
  const std::string module = load_microphone();
  MicTake take;
  ASSERT_GT(take.read_for(3s), 0u) << "the microphone's sound";

  // The level monitor meters the same microphone through the stall.
  LevelMonitor monitor = start_monitor_threads(
      {.mic = true, .mic_device_id = "mic"}, [](std::string_view, const nlohmann::json&) {},
      [](std::string_view) {});
  std::this_thread::sleep_for(300ms);
  pactl("suspend-source mic 1");
  take.read_until(Clock::now() + 1s);
  // From here on every byte is the top-up: the stream's length follows the take's clock.
  const auto from = Clock::now();
  const std::size_t topped = take.read_until(from + 2s);
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  const double frames = static_cast<double>(topped) / 8.0;
  EXPECT_NEAR(frames / seconds, 48000.0, 48000.0 * 0.1);
  // The whole stream, primer included, stands within 150 ms of the take's time.
  const double stream_seconds = static_cast<double>(take.total) / 8.0 / 48000.0;
  const double take_seconds =
      std::chrono::duration<double>(Clock::now() - *take.capture_start->value).count();
  EXPECT_NEAR(stream_seconds, take_seconds, 0.15);

  const auto stopping = Clock::now();
  end_level_monitor(std::move(monitor));
  EXPECT_LT(Clock::now() - stopping, 500ms) << "the level monitor's stop";
  // The stream goes on past the stop until the encoder, which grabs pictures until it reads its
  // "q", closes it; then the thread ends at once.
  take.stop->store(true);
  EXPECT_GT(take.read_for(200ms), 0u) << "the stream after the stop";
  const auto joining = Clock::now();
  take.encoder.close();
  take.feeder.join();
  EXPECT_LT(Clock::now() - joining, 500ms) << "the capture thread's end";
  pactl("suspend-source mic 0");
  pactl("unload-module " + module);
  // A stall is no failure: nothing was said.
  const std::lock_guard guard(take.lock);
  EXPECT_TRUE(take.sent.empty()) << take.sent.front().first;
  EXPECT_TRUE(take.log.empty()) << take.log.front();
}

}  // namespace
}  // namespace lq::recording

// The recorder: the one long-lived state of screen recording. It admits one take at a time and
// names each by a generation; a start checks the page's command line, launches ffmpeg with it and
// hands the take to supervision; the take ends by a stop (kept or discarded), by the encoder ending
// on its own, or by the application's exit, and exactly one of those paths (the one that moves the
// take out of `running_take`) finishes it. Everything the take tells the pages goes out as events
// through the host. All operations block their thread at most for a take's finish (about 10 s);
// none runs on the main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "camera/camera_capture.h"
#include "platform/loopback_socket.h"
#include "recording/camera_layout.h"
#include "recording/levels.h"
#include "recording/recording_checks.h"
#include "recording/running_take.h"
#include "result.h"

namespace lq::recording {

inline constexpr std::string_view kRecorderWindowLabel = "recorder";

inline constexpr std::string_view kRecordingStartedEvent = "recording-started";
inline constexpr std::string_view kRecordingProgressEvent = "recording-progress";
inline constexpr std::string_view kRecordingFinishedEvent = "recording-finished";
inline constexpr std::string_view kRecordingFailedEvent = "recording-failed";
inline constexpr std::string_view kRecordingDiscardedEvent = "recording-discarded";
inline constexpr std::string_view kRecordingUsageAttemptEvent = "recording-usage-attempt";

// Listeners nobody started a take with are closed this long after they were made.
inline constexpr std::chrono::milliseconds kPreparedListenerLife = std::chrono::seconds(60);

// What the recorder needs of the application.
struct RecorderHost {
  // To every window; a failed delivery is the event lost, nothing more.
  std::function<void(std::string_view event, const nlohmann::json& payload)> send_event;
  // The ffmpeg to run: the sidecar beside the application, else the system's.
  std::function<std::optional<std::filesystem::path>()> ffmpeg;
  std::function<bool(std::string_view label)> window_exists;
  // Brings the editor forward after a screen or camera take; the failure's text otherwise.
  std::function<Result<void>()> focus_main_window;
  // Moves one file to the user's trash; the failure's text otherwise.
  std::function<Result<void>(const std::filesystem::path&)> move_to_trash;
  std::function<void(std::string_view line)> warn;
  // Gives the recorder bar its home size, or as a take that shows the camera's picture starts the
  // taller size with room for it, and the home size again once a take ends; none when the
  // application has no recorder bar.
  std::function<void(bool with_camera_picture)> size_recorder_bar;
  // How long listeners made by a prepare command wait for a take to use them.
  std::chrono::milliseconds prepared_listener_life = kPreparedListenerLife;
  // The application's camera, whose pictures a take's camera input records and whose frame
  // subscribers get a take's camera preview; none where no camera is wanted.
  std::shared_ptr<camera::CameraCapture> camera;
};

// The two takes of a screen-and-camera recording.
struct DualStartRequest {
  StartRequest screen;
  StartRequest camera;
};

struct FinishedOutput {
  std::string path;
  std::uint64_t frames = 0;
  std::uint64_t missed_frames = 0;
};
// The finished files, one per encoder, or the failure sentence.
using TakeOutcome = std::variant<std::vector<FinishedOutput>, std::string>;

// The result of prepare_recording: the URL of each listener made, or none.
struct PreparedInputs {
  std::optional<std::string> desktop;
  std::optional<std::string> mic;
  std::optional<std::string> camera_preview;
  std::optional<std::string> camera_input;
};
// The result of prepare_dual_recording.
struct PreparedDualInputs {
  std::optional<std::string> screen_desktop;
  std::optional<std::string> camera_mic;
  std::optional<std::string> camera_preview;
};

// The request's usage mode when it is one of the five, else "audio" or "screen" by "audioOnly".
std::string usage_mode_of(const StartRequest& request);

class Recorder : public std::enable_shared_from_this<Recorder> {
 public:
  static std::shared_ptr<Recorder> create(std::shared_ptr<const RecorderHost> host);

  // The value recording_status reports: true from a start's claim until its take has ended.
  std::shared_ptr<std::atomic<bool>> recording_active() const { return recording_active_; }

  // "start_recording": returns once the encoder runs and the take is supervised, or with the
  // sentence of the step that refused or failed. `window_label` is the calling window's.
  Result<void> start_recording(StartRequest request, const std::string& window_label);

  // "start_dual_recording": the screen take and the camera take, two encoders supervised as one.
  Result<void> start_dual_recording(DualStartRequest request, const std::string& window_label);

  // "stop_recording": false when no take runs; true once the take was discarded or kept and
  // finished well; the failure sentence of a kept take that failed.
  Result<bool> stop_recording(bool discard);

  // The application is exiting: the level monitor and the camera capture are ended and the
  // running take is finished (its file complete, its layout record written) before the exit goes
  // on; no take events.
  void finish_for_exit();

  // The recorder bar closed (`report`: the take it started is finished as a kept stop would be,
  // with its events) or the editor closed (every take, quietly). The level monitor ends either
  // way. The finish runs on a thread of its own that an exit waits for.
  void finish_on_window_close(bool report);

  // "prepare_recording": closes the listeners of the previous call and makes one per stream asked
  // for. A camera input is ready only while the core captures exactly that camera and mode and a
  // picture of its size has arrived.
  Result<PreparedInputs> prepare_recording(
      bool desktop, bool mic, bool camera_preview,
      const std::optional<camera::CaptureRequest>& camera_input);
  // "prepare_dual_recording".
  Result<PreparedDualInputs> prepare_dual_recording(bool screen_desktop, bool camera_mic,
                                                    bool camera_preview);

  // "start_level_monitor": replaces the running monitor, unless a take is active.
  void start_level_monitor(const MonitorRequest& request);
  // "stop_level_monitor", also the first step of every take's start.
  void stop_level_monitor();

  // The camera overlay's published geometry, read when a take with a camera file ends.
  CardLayoutSlot& card_layout_slot() { return card_layout_slot_; }

  // Take admission and claims, shared by the starts, the stop and the clean-ups.
  Result<std::uint64_t> begin_take(bool started_in_recorder_window);
  Result<void> check_take_current(std::uint64_t generation);
  std::optional<RunningTake> claim_running_take(bool only_if_started_in_recorder_window);

  explicit Recorder(std::shared_ptr<const RecorderHost> host);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

 private:
  struct PreparedListener {
    AudioSourceKind source;
    platform::LoopbackListener listener;
  };
  struct PreparedCameraInput {
    platform::LoopbackListener listener;
    std::uint64_t session_id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rate = 0;
  };
  // The listeners of the last prepare calls, until a start takes them or they expire.
  struct Prepared {
    std::vector<PreparedListener> audio;
    std::vector<PreparedListener> dual_audio;
    std::optional<platform::LoopbackListener> preview;
    std::optional<PreparedCameraInput> camera_input;
    Clock::time_point made_at;
  };
  struct MonitorSlot {
    std::optional<LevelMonitor> monitor;
    std::uint64_t generation = 0;
  };

  struct TakeControl {
    std::uint64_t generation = 0;
    bool started_in_recorder_window = false;
    bool stop_claimed = false;
  };

  Result<void> start_screen_take(const StartRequest& request, Clock::time_point started_at,
                                 std::uint64_t generation);
  Result<void> start_dual_take(const DualStartRequest& request, Clock::time_point started_at,
                               std::uint64_t generation);
  // The take's start after its admission: the window and claim checks, the usage attempts
  // around `start`, and `recording_active` cleared when it fails.
  Result<void> run_start(
      const std::string& window_label, const std::string& mode,
      const std::function<Result<void>(Clock::time_point, std::uint64_t)>& start);
  SendEvent event_sender();
  std::function<void(std::string_view)> logger() const;
  // An audio capture thread of `take` for one prepared source, feeding `encoder_pid`.
  void spawn_audio_capture(RunningTake& take, PreparedListener entry,
                           const std::optional<std::string>& device_id,
                           const EncoderRecord& encoder, std::int64_t encoder_pid,
                           const LevelSource& levels);
  void spawn_preview_feeder(RunningTake& take, platform::LoopbackListener listener,
                            std::int64_t encoder_pid);
  std::function<void(const std::string&)> end_report_for(const RunningTake& take,
                                                         std::uint64_t generation);
  void supervise_take(std::uint64_t generation, RunningTake take);
  bool is_take_current(std::uint64_t generation, const std::atomic<bool>* stop_requested);
  void report_encoder_end(const std::string& usage_mode, Clock::time_point started_at,
                          std::shared_ptr<std::atomic<bool>> attempt_reported,
                          std::uint64_t generation, const std::string& text);
  void release_ended_take(std::uint64_t generation);

  TakeOutcome finish_take(RunningTake& take);
  void write_camera_layout(const std::optional<CameraLayout>& layout, const TakeOutcome& outcome);
  std::optional<std::string> report_take_outcome(TakeOutcome outcome, const std::string& mode,
                                                 double elapsed,
                                                 std::atomic<bool>& attempt_reported);
  void move_to_trash(const std::vector<std::string>& paths);

  void send(std::string_view event, const nlohmann::json& payload) const;
  void emit_usage_attempt(std::string_view mode, std::string_view detail,
                          std::optional<double> value, std::optional<std::string_view> reason);
  void warn(std::string_view line) const;
  void size_bar(bool with_camera_picture) const;
  void join_close_finishes();
  std::optional<LevelMonitor> take_level_monitor();
  Prepared take_prepared_inputs();
  Prepared take_prepared_dual_inputs();
  void expire_prepared_listeners();

  std::shared_ptr<const RecorderHost> host_;
  std::shared_ptr<std::atomic<bool>> recording_active_ = std::make_shared<std::atomic<bool>>(false);
  std::mutex take_control_lock_;
  TakeControl take_control_;
  std::mutex running_take_lock_;
  std::optional<RunningTake> running_take_;
  CardLayoutSlot card_layout_slot_;

  std::mutex prepared_lock_;
  Prepared prepared_;
  std::condition_variable prepared_changed_;
  bool closing_ = false;
  std::thread listener_expiry_;

  std::mutex monitor_lock_;
  MonitorSlot monitor_slot_;

  std::mutex close_finish_lock_;
  std::vector<std::thread> close_finishes_;
};

}  // namespace lq::recording

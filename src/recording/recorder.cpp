#include "recording/recorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include "os/files.h"
#include "recording/audio_capture.h"
#include "recording/camera_feeders.h"
#include "recording/encoder_observer.h"
#include "recording/encoder_process.h"

namespace lq::recording {
namespace {

using nlohmann::json;

constexpr std::string_view kWindowClosedBeforeCapture =
    "The recording window closed before capture started.";
constexpr std::string_view kEncoderStoppedUnexpectedly = "ffmpeg stopped unexpectedly.";
constexpr std::array<std::string_view, 5> kUsageModes = {"audio", "screen", "camera", "voiceover",
                                                         "screen_camera"};
constexpr auto kFinishWait = std::chrono::seconds(10);
constexpr auto kFinishPoll = std::chrono::milliseconds(50);
constexpr std::size_t kFailureTailLines = 6;
constexpr std::string_view kNothingRecorded = "Nothing was recorded.";
constexpr std::string_view kStoppedBeforeWriting =
    "The recording stopped before anything was written.";

bool is_usage_mode(std::string_view mode) {
  return std::find(kUsageModes.begin(), kUsageModes.end(), mode) != kUsageModes.end();
}

double seconds_since(Clock::time_point start) {
  const auto now = Clock::now();
  if (now < start) return 0.0;
  return std::chrono::duration<double>(now - start).count();
}

json real_or_null(double value) {
  return std::isfinite(value) ? json(value) : json(nullptr);
}

bool still_running(const EncoderRecord& encoder) {
  const std::lock_guard guard(encoder.exit_state->lock);
  return std::holds_alternative<Running>(encoder.exit_state->value);
}

std::string failure_tail(const EncoderRecord& encoder) {
  const std::lock_guard guard(encoder.output_tail->lock);
  return encoder_failure_text(encoder.output_tail->value, kFailureTailLines);
}

bool file_missing_or_empty(const std::string& path) {
  const auto facts = os::file_facts(path);
  return !facts.ok() || facts.size == 0;
}

std::uint64_t encoded_frames(const EncoderRecord& encoder) {
  const std::lock_guard guard(encoder.stats->lock);
  return encoder.stats->value.frames;
}

// The files of the take's picture encoders that ended without a frame.
void remove_pictureless_files(const RunningTake& take) {
  for (const auto& encoder : take.encoders) {
    if (!encoder.records_picture || encoded_frames(encoder) != 0) continue;
    os::remove_file(encoder.output_path);
  }
}

// The label of an encoder of a take of several, by the encoder its file came from: the second
// encoder of a screen-and-camera take writes the camera file.
std::string_view encoder_label(std::size_t index) {
  return index == 0 ? "Screen" : "Camera";
}

}  // namespace

std::string usage_mode_of(const StartRequest& request) {
  if (request.usage_mode && is_usage_mode(*request.usage_mode)) return *request.usage_mode;
  return request.audio_only ? "audio" : "screen";
}

std::shared_ptr<Recorder> Recorder::create(std::shared_ptr<const RecorderHost> host) {
  return std::make_shared<Recorder>(std::move(host));
}

Recorder::Recorder(std::shared_ptr<const RecorderHost> host)
    : host_(std::move(host)), listener_expiry_([this] { expire_prepared_listeners(); }) {}

Recorder::~Recorder() {
  {
    const std::lock_guard guard(prepared_lock_);
    closing_ = true;
  }
  prepared_changed_.notify_all();
  listener_expiry_.join();
  join_close_finishes();
  end_level_monitor(take_level_monitor());
}

// ---- Admission ---------------------------------------------------------------------------------

Result<std::uint64_t> Recorder::begin_take(bool started_in_recorder_window) {
  const std::lock_guard guard(take_control_lock_);
  if (recording_active_->exchange(true)) return Failure{"A recording is already running."};
  take_control_.generation += 1;
  take_control_.started_in_recorder_window = started_in_recorder_window;
  take_control_.stop_claimed = false;
  return take_control_.generation;
}

Result<void> Recorder::check_take_current(std::uint64_t generation) {
  const std::lock_guard guard(take_control_lock_);
  if (take_control_.generation != generation || take_control_.stop_claimed) {
    return Failure{std::string(kWindowClosedBeforeCapture)};
  }
  return {};
}

std::optional<RunningTake> Recorder::claim_running_take(bool only_if_started_in_recorder_window) {
  const std::lock_guard guard(take_control_lock_);
  if (only_if_started_in_recorder_window && !take_control_.started_in_recorder_window) {
    return std::nullopt;
  }
  take_control_.stop_claimed = true;
  const std::lock_guard slot(running_take_lock_);
  return std::exchange(running_take_, std::nullopt);
}

bool Recorder::is_take_current(std::uint64_t generation, const std::atomic<bool>* stop_requested) {
  const std::lock_guard guard(take_control_lock_);
  if (take_control_.generation != generation || take_control_.stop_claimed ||
      stop_requested->load()) {
    return false;
  }
  const std::lock_guard slot(running_take_lock_);
  return running_take_ && running_take_->stop_requested.get() == stop_requested;
}

// ---- Starting ----------------------------------------------------------------------------------

Result<void> Recorder::run_start(
    const std::string& window_label, const std::string& mode,
    const std::function<Result<void>(Clock::time_point, std::uint64_t)>& start) {
  const bool from_recorder_window = window_label == kRecorderWindowLabel;
  const auto generation = begin_take(from_recorder_window);
  if (!generation) return Failure{generation.error()};
  const auto job = [&]() -> Result<void> {
    if (from_recorder_window && !host_->window_exists(kRecorderWindowLabel)) {
      return Failure{std::string(kWindowClosedBeforeCapture)};
    }
    if (auto current = check_take_current(generation.value()); !current) return current;
    const auto started_at = Clock::now();
    emit_usage_attempt(mode, "started", std::nullopt, std::nullopt);
    auto started = start(started_at, generation.value());
    if (!started) emit_usage_attempt(mode, "failed", seconds_since(started_at), "startup_error");
    return started;
  };
  Result<void> started = Failure{"The recording could not start."};
  try {
    started = job();
  } catch (const std::exception& error) {
    started = Failure{error.what()};
  }
  if (!started) {
    const std::lock_guard guard(take_control_lock_);
    if (take_control_.generation == generation.value()) recording_active_->store(false);
  }
  return started;
}

Result<void> Recorder::start_recording(StartRequest request, const std::string& window_label) {
  return run_start(window_label, usage_mode_of(request),
                   [&](Clock::time_point started_at, std::uint64_t generation) {
                     return start_screen_take(request, started_at, generation);
                   });
}

Result<void> Recorder::start_dual_recording(DualStartRequest request,
                                            const std::string& window_label) {
  return run_start(window_label, "screen_camera",
                   [&](Clock::time_point started_at, std::uint64_t generation) {
                     return start_dual_take(request, started_at, generation);
                   });
}

SendEvent Recorder::event_sender() {
  return [self = weak_from_this()](std::string_view event, const json& payload) {
    if (const auto recorder = self.lock()) recorder->send(event, payload);
  };
}

std::function<void(std::string_view)> Recorder::logger() const {
  return [host = host_](std::string_view line) {
    if (host->warn) host->warn(line);
  };
}

void Recorder::spawn_audio_capture(RunningTake& take, PreparedListener entry,
                                   const std::optional<std::string>& device_id,
                                   const EncoderRecord& encoder, std::int64_t encoder_pid,
                                   const LevelSource& levels) {
  take.take_threads.emplace_back(run_audio_capture,
                                 AudioCaptureJob{.send = event_sender(),
                                                 .warn = logger(),
                                                 .source = entry.source,
                                                 .device_id = device_id,
                                                 .listener = std::move(entry.listener),
                                                 .stop = take.stop_requested,
                                                 .levels = levels,
                                                 .capture_start = encoder.first_input_at,
                                                 .encoder_pid = encoder_pid,
                                                 .sockets = take.feeder_sockets});
}

void Recorder::spawn_preview_feeder(RunningTake& take, platform::LoopbackListener listener,
                                    std::int64_t encoder_pid) {
  const auto& camera = host_->camera;
  if (!camera) return;  // the listener closes here; the encoder's preview output then fails
  take.take_threads.emplace_back(run_recording_preview_feeder,
                                 PreviewFeederJob{.pictures = camera->pictures(),
                                                  .subscribers = camera->subscribers(),
                                                  .warn = logger(),
                                                  .listener = std::move(listener),
                                                  .stop = take.stop_requested,
                                                  .encoder_pid = encoder_pid,
                                                  .sockets = take.feeder_sockets});
}

std::function<void(const std::string&)> Recorder::end_report_for(const RunningTake& take,
                                                                 std::uint64_t generation) {
  return [self = weak_from_this(), mode = take.usage_mode, started_at = take.started_at,
          attempt_reported = take.attempt_reported, generation](const std::string& text) {
    if (const auto recorder = self.lock()) {
      recorder->report_encoder_end(mode, started_at, attempt_reported, generation, text);
    }
  };
}

Result<void> Recorder::start_screen_take(const StartRequest& request, Clock::time_point started_at,
                                         std::uint64_t generation) {
  const std::string mode = usage_mode_of(request);
  if (auto checked = check_recording_output_path(request.output_path); !checked) return checked;
  if (os::file_facts(request.output_path, os::Links::no_follow).ok()) {
    return Failure{"A recording with this name already exists. Please try again."};
  }
  // The encoder may read only the loopback streams prepared for this take; the listeners it does
  // not read are closed with `prepared` when the start returns.
  Prepared prepared = take_prepared_inputs();
  std::vector<std::string> allowed;
  for (const auto& entry : prepared.audio) allowed.push_back(entry.listener.url());
  if (prepared.preview) allowed.push_back(prepared.preview->url());
  if (prepared.camera_input) {
    if (!host_->camera || !host_->camera->session_active(prepared.camera_input->session_id)) {
      return Failure{"The camera stopped before recording could start."};
    }
    const std::string url = prepared.camera_input->listener.url();
    const auto& args = request.ffmpeg_args;
    std::size_t reads = 0;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == "-i" && args[i + 1] == url) ++reads;
    }
    if (reads != 1) return Failure{"Recording must read the prepared camera input once."};
    allowed.push_back(url);
  }
  if (auto checked = check_recording_request(request, allowed); !checked) return checked;
  if (auto current = check_take_current(generation); !current) return current;
  // The devices are the take's alone from here on.
  stop_level_monitor();

  const auto ffmpeg = host_->ffmpeg();
  if (!ffmpeg) return Failure{"the program binaries/ffmpeg was not found"};
  auto started = EncoderProcess::start(*ffmpeg, request.ffmpeg_args);
  if (!started) return Failure{started.error()};
  std::shared_ptr<EncoderProcess> process = std::move(started).value();

  RunningTake take;
  take.usage_mode = mode;
  take.started_at = started_at;
  EncoderRecord encoder{.output_path = request.output_path, .records_picture = !request.audio_only};
  std::optional<Clock::time_point> waveform_start;
  if (request.audio_only) {
    encoder.first_input_at->value = Clock::now();
    waveform_start = encoder.first_input_at->value;
  }
  take.encoder_processes->value.push_back(process);

  if (prepared.camera_input) {
    auto& input = *prepared.camera_input;
    take.take_threads.emplace_back(run_camera_recording_feeder,
                                   CameraFeederJob{.camera = host_->camera,
                                                   .warn = logger(),
                                                   .listener = std::move(input.listener),
                                                   .stop = take.stop_requested,
                                                   .start_slot = encoder.first_input_at,
                                                   .session_id = input.session_id,
                                                   .width = input.width,
                                                   .height = input.height,
                                                   .rate = input.rate,
                                                   .encoder_pid = process->pid(),
                                                   .sockets = take.feeder_sockets});
    prepared.camera_input.reset();
  }
  std::vector<LevelSource> levels;
  for (auto& entry : prepared.audio) {
    const LevelSource source{.kind = entry.source};
    levels.push_back(source);
    const auto& device =
        entry.source == AudioSourceKind::Mic ? request.mic_device_id : request.desktop_device_id;
    spawn_audio_capture(take, std::move(entry), device, encoder, process->pid(), source);
  }
  prepared.audio.clear();
  take.take_threads.push_back(
      spawn_levels_emitter(event_sender(), take.stop_requested, std::move(levels), waveform_start));
  if (prepared.preview) {
    spawn_preview_feeder(take, std::move(*prepared.preview), process->pid());
    take.shows_camera_preview = true;
    prepared.preview.reset();
  }

  auto report_progress = [self = weak_from_this()](double elapsed) {
    if (const auto recorder = self.lock()) {
      recorder->send(kRecordingProgressEvent, json{{"elapsedSec", real_or_null(elapsed)}});
    }
  };
  std::thread(observe_encoder, process, ObserverCells::of(encoder), take.stop_requested,
              std::move(report_progress), end_report_for(take, generation))
      .detach();

  take.encoders.push_back(std::move(encoder));
  supervise_take(generation, std::move(take));
  return {};
}

namespace {

// The two encoders of a screen-and-camera take report as one: at most one progress event a whole
// second, whichever reports, carrying the larger of their elapsed times.
struct DualProgress {
  std::mutex lock;
  ProgressGate gate;
  std::array<double, 2> elapsed = {0.0, 0.0};

  std::optional<double> report(std::size_t index, double seconds) {
    const std::lock_guard guard(lock);
    if (!gate.ask(Clock::now())) return std::nullopt;
    elapsed[index] = seconds;
    double largest = 0.0;
    for (const double value : elapsed) {
      if (!std::isnan(value)) largest = std::max(largest, value);
    }
    return largest;
  }
};

std::string lowered_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

Result<void> Recorder::start_dual_take(const DualStartRequest& request,
                                       Clock::time_point started_at, std::uint64_t generation) {
  for (const auto* take : {&request.screen, &request.camera}) {
    if (auto checked = check_recording_output_path(take->output_path); !checked) return checked;
  }
  if (lowered_ascii(request.screen.output_path) == lowered_ascii(request.camera.output_path)) {
    return Failure{"Invalid recording output path."};
  }
  for (const auto* take : {&request.screen, &request.camera}) {
    if (os::file_facts(take->output_path, os::Links::no_follow).ok()) {
      return Failure{"A recording with this name already exists. Please try again."};
    }
  }
  Prepared prepared = take_prepared_dual_inputs();
  // Computer sound goes only into the screen file and the microphone only into the camera file;
  // any further entry is closed with `prepared`.
  std::optional<PreparedListener> desktop, mic;
  for (auto& entry : prepared.dual_audio) {
    auto& slot = entry.source == AudioSourceKind::Desktop ? desktop : mic;
    if (!slot) slot = std::move(entry);
  }
  prepared.dual_audio.clear();
  std::vector<std::string> screen_allowed, camera_allowed;
  if (desktop) screen_allowed.push_back(desktop->listener.url());
  if (mic) camera_allowed.push_back(mic->listener.url());
  if (prepared.preview) {
    screen_allowed.push_back(prepared.preview->url());
    camera_allowed.push_back(prepared.preview->url());
  }
  if (auto checked = check_recording_request(request.screen, screen_allowed); !checked) {
    return checked;
  }
  if (auto checked = check_recording_request(request.camera, camera_allowed); !checked) {
    return checked;
  }
  if (auto current = check_take_current(generation); !current) return current;
  stop_level_monitor();

  const auto ffmpeg = host_->ffmpeg();
  if (!ffmpeg) return Failure{"the program binaries/ffmpeg was not found"};
  const auto start_encoder =
      [&](const StartRequest& take,
          std::string_view label) -> Result<std::shared_ptr<EncoderProcess>> {
    auto started = EncoderProcess::start(*ffmpeg, take.ffmpeg_args);
    if (started) return started;
    std::string reason = started.error();
    constexpr std::string_view kPrefix = "Could not start ffmpeg: ";
    if (reason.rfind(kPrefix, 0) == 0) reason.erase(0, kPrefix.size());
    return Failure{"Could not start the " + std::string(label) + " recording: " + reason};
  };
  auto screen = start_encoder(request.screen, "screen");
  if (!screen) return Failure{screen.error()};
  const auto screen_process = std::move(screen).value();
  if (auto current = check_take_current(generation); !current) {
    screen_process->kill();
    return current;
  }
  auto camera = start_encoder(request.camera, "webcam");
  if (!camera) {
    screen_process->kill();
    return Failure{camera.error()};
  }
  const auto camera_process = std::move(camera).value();

  RunningTake take;
  take.usage_mode = "screen_camera";
  take.started_at = started_at;
  take.camera_file_path = request.camera.output_path;
  take.encoder_processes->value = {screen_process, camera_process};
  take.encoders.push_back(EncoderRecord{.output_path = request.screen.output_path});
  take.encoders.push_back(EncoderRecord{.output_path = request.camera.output_path});

  std::vector<LevelSource> levels;
  if (desktop) {
    const LevelSource source{.kind = AudioSourceKind::Desktop};
    levels.push_back(source);
    spawn_audio_capture(take, std::move(*desktop), request.screen.desktop_device_id,
                        take.encoders[0], screen_process->pid(), source);
  }
  if (mic) {
    const LevelSource source{.kind = AudioSourceKind::Mic};
    levels.push_back(source);
    spawn_audio_capture(take, std::move(*mic), request.camera.mic_device_id, take.encoders[1],
                        camera_process->pid(), source);
  }
  take.take_threads.push_back(
      spawn_levels_emitter(event_sender(), take.stop_requested, std::move(levels), std::nullopt));
  if (prepared.preview) {
    // The camera encoder writes the preview.
    spawn_preview_feeder(take, std::move(*prepared.preview), camera_process->pid());
    take.shows_camera_preview = true;
    prepared.preview.reset();
  }

  const auto progress = std::make_shared<DualProgress>();
  for (std::size_t index = 0; index < 2; ++index) {
    auto report_progress = [self = weak_from_this(), progress, index](double elapsed) {
      const auto merged = progress->report(index, elapsed);
      if (const auto recorder = self.lock(); recorder && merged) {
        recorder->send(kRecordingProgressEvent, json{{"elapsedSec", real_or_null(*merged)}});
      }
    };
    // One encoder that ends on its own ends the take: the other one is killed, and the failure
    // names the file it was writing.
    auto end_report = [report = end_report_for(take, generation),
                       processes = take.encoder_processes, index](const std::string& text) {
      {
        const std::lock_guard guard(processes->lock);
        if (auto& other = processes->value[1 - index]) other->kill();
      }
      report(std::string(encoder_label(index)) + " recording failed: " +
             (text.empty() ? std::string(kEncoderStoppedUnexpectedly) : text));
    };
    std::thread(observe_encoder, take.encoder_processes->value[index],
                ObserverCells::of(take.encoders[index]), take.stop_requested,
                std::move(report_progress), std::move(end_report))
        .detach();
  }
  supervise_take(generation, std::move(take));
  return {};
}

// ---- Supervision -------------------------------------------------------------------------------

void Recorder::supervise_take(std::uint64_t generation, RunningTake take) {
  const auto stop_requested = take.stop_requested;
  const bool shows_camera_picture = take.shows_camera_preview;
  {
    std::unique_lock guard(take_control_lock_);
    const bool wanted = take_control_.generation == generation && !take_control_.stop_claimed &&
                        !stop_requested->load();
    if (wanted) {
      {
        const std::lock_guard slot(running_take_lock_);
        running_take_ = std::move(take);
      }
      guard.unlock();
      if (is_take_current(generation, stop_requested.get())) {
        size_bar(shows_camera_picture);
        if (is_take_current(generation, stop_requested.get()))
          send(kRecordingStartedEvent, nullptr);
      }
      return;
    }
  }
  // Claimed while it started, or its encoder already ended: finished here, at once.
  const double elapsed = seconds_since(take.started_at);
  const auto layout = snapshot_camera_layout(take.camera_file_path, card_layout_slot_);
  TakeOutcome outcome = finish_take(take);
  write_camera_layout(layout, outcome);
  if (take.attempt_reported->load()) {
    recording_active_->store(false);
    return;
  }
  report_take_outcome(std::move(outcome), take.usage_mode, elapsed, *take.attempt_reported);
}

void Recorder::report_encoder_end(const std::string& usage_mode, Clock::time_point started_at,
                                  std::shared_ptr<std::atomic<bool>> attempt_reported,
                                  std::uint64_t generation, const std::string& text) {
  size_bar(false);
  send(kRecordingFailedEvent,
       json{{"message", text.empty() ? std::string(kEncoderStoppedUnexpectedly) : text}});
  const double elapsed = seconds_since(started_at);
  if (!attempt_reported->exchange(true)) {
    emit_usage_attempt(usage_mode, "failed", elapsed, "recorder_error");
  }
  std::thread([self = shared_from_this(), generation] {
    self->release_ended_take(generation);
  }).detach();
}

void Recorder::release_ended_take(std::uint64_t generation) {
  std::optional<RunningTake> take;
  {
    const std::lock_guard guard(take_control_lock_);
    if (take_control_.generation != generation) return;
    const std::lock_guard slot(running_take_lock_);
    take = std::exchange(running_take_, std::nullopt);
  }
  if (!take) return;
  take->feeder_sockets->shut_down_all();
  for (auto& thread : take->take_threads) {
    if (thread.joinable()) thread.join();
  }
  recording_active_->store(false);
}

// ---- Finishing ---------------------------------------------------------------------------------

TakeOutcome Recorder::finish_take(RunningTake& take) {
  const bool was_stopping = take.stop_requested->exchange(true);
  {
    const std::lock_guard guard(take.encoder_processes->lock);
    for (const auto& process : take.encoder_processes->value) {
      if (process) process->write_input("q\n");
    }
  }
  const auto deadline = Clock::now() + kFinishWait;
  while (std::any_of(take.encoders.begin(), take.encoders.end(), still_running) &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(kFinishPoll);
  }
  {
    const std::lock_guard guard(take.encoder_processes->lock);
    auto& processes = take.encoder_processes->value;
    for (std::size_t i = 0; i < std::min(processes.size(), take.encoders.size()); ++i) {
      if (processes[i] && still_running(take.encoders[i])) {
        std::exchange(processes[i], nullptr)->kill();
      }
    }
  }
  // A feeder blocked on an encoder that no longer reads returns once its connection is shut.
  take.feeder_sockets->shut_down_all();
  for (auto& thread : std::exchange(take.take_threads, {})) {
    if (thread.joinable()) thread.join();
  }
  if (was_stopping) {
    for (const auto& encoder : take.encoders) {
      if (!os::file_facts(encoder.output_path).ok()) {
        return std::string(kStoppedBeforeWriting);
      }
    }
  }
  std::vector<FinishedOutput> outputs;
  for (std::size_t i = 0; i < take.encoders.size(); ++i) {
    const EncoderRecord& encoder = take.encoders[i];
    ExitState state;
    {
      const std::lock_guard guard(encoder.exit_state->lock);
      state = encoder.exit_state->value;
    }
    const auto* ended = std::get_if<EndedWithCode>(&state);
    const std::string tail = failure_tail(encoder);
    if (ended == nullptr || ended->code != 0) {
      // Stopped before it wrote a byte (at once, before it had reached its sound inputs), the
      // encoder kept nothing to recover, and no file is there to point the user at.
      if (file_missing_or_empty(encoder.output_path)) return std::string(kStoppedBeforeWriting);
      std::string sentence =
          "The recording did not finish successfully. Any recoverable data was kept at " +
          encoder.output_path + ".";
      if (!tail.empty()) sentence += "\n" + tail;
      return sentence;
    }
    if (file_missing_or_empty(encoder.output_path)) {
      const std::string text = tail.empty() ? std::string(kNothingRecorded) : tail;
      if (take.encoders.size() < 2) return text;
      return std::string(encoder_label(i)) + " recording failed: " + text;
    }
    EncoderStats stats;
    {
      const std::lock_guard guard(encoder.stats->lock);
      stats = encoder.stats->value;
    }
    // Stopped before its first picture was encoded, the encoder leaves a file of headers that no
    // player opens: the take recorded nothing, and such a file is only in the user's way.
    if (encoder.records_picture && stats.frames == 0) {
      remove_pictureless_files(take);
      if (take.encoders.size() < 2) return std::string(kNothingRecorded);
      return std::string(encoder_label(i)) + " recording failed: " + std::string(kNothingRecorded);
    }
    outputs.push_back({.path = encoder.output_path,
                       .frames = stats.frames,
                       .missed_frames = stats.missed_frames});
  }
  return outputs;
}

void Recorder::write_camera_layout(const std::optional<CameraLayout>& layout,
                                   const TakeOutcome& outcome) {
  if (!layout || std::holds_alternative<std::string>(outcome)) return;
  if (const auto failure = write_camera_layout_file(*layout)) {
    warn("[recorder] could not write the camera layout beside " + layout->camera_file_path + ": " +
         *failure);
  }
}

std::optional<std::string> Recorder::report_take_outcome(TakeOutcome outcome,
                                                         const std::string& mode, double elapsed,
                                                         std::atomic<bool>& attempt_reported) {
  recording_active_->store(false);
  if (auto* sentence = std::get_if<std::string>(&outcome)) {
    if (!attempt_reported.exchange(true)) {
      emit_usage_attempt(mode, "failed", elapsed, "recorder_error");
    }
    send(kRecordingFailedEvent, json{{"message", *sentence}});
    return std::move(*sentence);
  }
  const auto& outputs = std::get<std::vector<FinishedOutput>>(outcome);
  if (!outputs.empty() && (mode == "screen" || mode == "camera" || mode == "screen_camera")) {
    if (const auto focused = host_->focus_main_window(); !focused) {
      warn("[recorder] could not show the editor after " + mode + ": " + focused.error());
    }
  }
  if (!attempt_reported.exchange(true))
    emit_usage_attempt(mode, "completed", elapsed, std::nullopt);
  for (const auto& output : outputs) {
    send(kRecordingFinishedEvent,
         json{{"path", output.path},
              {"stats", {{"frames", output.frames}, {"missedFrames", output.missed_frames}}}});
  }
  return std::nullopt;
}

// ---- Stopping ----------------------------------------------------------------------------------

Result<bool> Recorder::stop_recording(bool discard) {
  std::optional<RunningTake> take;
  {
    const std::lock_guard slot(running_take_lock_);
    take = std::exchange(running_take_, std::nullopt);
  }
  if (!take) return false;
  size_bar(false);
  const std::string mode = take->usage_mode;
  const auto attempt_reported = take->attempt_reported;
  const double elapsed = seconds_since(take->started_at);
  const auto layout = snapshot_camera_layout(take->camera_file_path, card_layout_slot_);
  TakeOutcome outcome;
  try {
    outcome = finish_take(*take);
    if (discard) {
      std::vector<std::string> paths;
      for (const auto& encoder : take->encoders) paths.push_back(encoder.output_path);
      move_to_trash(paths);
    }
  } catch (const std::exception& error) {
    // The take is gone from the recorder either way; leaving the flag set would refuse every
    // later start with "already running".
    recording_active_->store(false);
    return Failure{error.what()};
  }
  if (discard) {
    recording_active_->store(false);
    send(kRecordingDiscardedEvent, nullptr);
    if (!attempt_reported->exchange(true)) {
      emit_usage_attempt(mode, "cancelled", elapsed, std::nullopt);
    }
    return true;
  }
  write_camera_layout(layout, outcome);
  if (auto failure = report_take_outcome(std::move(outcome), mode, elapsed, *attempt_reported)) {
    return Failure{std::move(*failure)};
  }
  return true;
}

void Recorder::move_to_trash(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    if (!os::file_facts(path).ok()) continue;
    if (const auto moved = host_->move_to_trash(path); !moved) {
      warn("[recorder] could not move the discarded recording to the Trash: " + moved.error());
    }
  }
}

void Recorder::finish_for_exit() {
  join_close_finishes();
  std::optional<RunningTake> take = claim_running_take(false);
  end_level_monitor(take_level_monitor());
  if (take) {
    const auto layout = snapshot_camera_layout(take->camera_file_path, card_layout_slot_);
    const TakeOutcome outcome = finish_take(*take);
    write_camera_layout(layout, outcome);
    recording_active_->store(false);
  }
  // The camera is let go once no take reads it, while the application can still hear its last
  // status.
  if (host_->camera) host_->camera->set_camera_capture(std::nullopt);
}

void Recorder::finish_on_window_close(bool report) {
  std::optional<RunningTake> take = claim_running_take(report);
  std::optional<LevelMonitor> monitor = take_level_monitor();
  // Taken now: the camera card closes with the window, before the finish below has run.
  const auto layout =
      take ? snapshot_camera_layout(take->camera_file_path, card_layout_slot_) : std::nullopt;
  auto finish = [self = shared_from_this(), report, take = std::move(take),
                 monitor = std::move(monitor), layout]() mutable {
    end_level_monitor(std::move(monitor));
    if (!take) return;
    const double elapsed = seconds_since(take->started_at);
    TakeOutcome outcome = self->finish_take(*take);
    self->write_camera_layout(layout, outcome);
    if (!report) {
      self->recording_active_->store(false);
      return;
    }
    self->size_bar(false);
    self->report_take_outcome(std::move(outcome), take->usage_mode, elapsed,
                              *take->attempt_reported);
  };
  const std::lock_guard guard(close_finish_lock_);
  try {
    close_finishes_.emplace_back(std::move(finish));
  } catch (const std::system_error& error) {
    warn(std::string("[recorder] could not finish the take of a closed window: ") + error.what());
  }
}

void Recorder::join_close_finishes() {
  std::vector<std::thread> finishes;
  {
    const std::lock_guard guard(close_finish_lock_);
    finishes.swap(close_finishes_);
  }
  for (auto& finish : finishes) {
    if (finish.get_id() == std::this_thread::get_id()) {
      finish.detach();
    } else {
      finish.join();
    }
  }
}

void Recorder::size_bar(bool with_camera_picture) const {
  if (host_->size_recorder_bar) host_->size_recorder_bar(with_camera_picture);
}

// ---- Prepared inputs ---------------------------------------------------------------------------

Result<PreparedInputs> Recorder::prepare_recording(
    bool desktop, bool mic, bool camera_preview,
    const std::optional<camera::CaptureRequest>& camera_input) {
  const std::lock_guard guard(prepared_lock_);
  prepared_.audio.clear();
  prepared_.preview.reset();
  prepared_.camera_input.reset();
  prepared_.made_at = Clock::now();
  prepared_changed_.notify_all();
  PreparedInputs urls;
  if (camera_input) {
    const auto session =
        host_->camera ? host_->camera->ready_session_for(*camera_input) : std::nullopt;
    if (!session) {
      return Failure{"The camera preview is not ready. Wait for a live picture, then try again."};
    }
    auto listener = platform::LoopbackListener::open();
    if (!listener) return Failure{listener.error()};
    urls.camera_input = listener.value().url();
    prepared_.camera_input =
        PreparedCameraInput{.listener = std::move(listener).value(),
                            .session_id = *session,
                            .width = camera_input->width,
                            .height = camera_input->height,
                            .rate = camera_input->fps == 0 ? 30 : std::min(camera_input->fps, 60u)};
  }
  if (camera_preview) {
    auto listener = platform::LoopbackListener::open();
    if (!listener) return Failure{listener.error()};
    urls.camera_preview = listener.value().url();
    prepared_.preview = std::move(listener).value();
  }
  for (const auto& [wanted, kind] :
       {std::pair{desktop, AudioSourceKind::Desktop}, std::pair{mic, AudioSourceKind::Mic}}) {
    if (!wanted) continue;
    auto listener = platform::LoopbackListener::open();
    if (!listener) return Failure{listener.error()};
    (kind == AudioSourceKind::Mic ? urls.mic : urls.desktop) = listener.value().url();
    prepared_.audio.push_back({kind, std::move(listener).value()});
  }
  return urls;
}

Result<PreparedDualInputs> Recorder::prepare_dual_recording(bool screen_desktop, bool camera_mic,
                                                            bool camera_preview) {
  const std::lock_guard guard(prepared_lock_);
  prepared_.dual_audio.clear();
  prepared_.preview.reset();
  prepared_.made_at = Clock::now();
  prepared_changed_.notify_all();
  PreparedDualInputs urls;
  if (camera_preview) {
    auto listener = platform::LoopbackListener::open();
    if (!listener) return Failure{listener.error()};
    urls.camera_preview = listener.value().url();
    prepared_.preview = std::move(listener).value();
  }
  for (const auto& [wanted, kind] : {std::pair{screen_desktop, AudioSourceKind::Desktop},
                                     std::pair{camera_mic, AudioSourceKind::Mic}}) {
    if (!wanted) continue;
    auto listener = platform::LoopbackListener::open();
    if (!listener) return Failure{listener.error()};
    (kind == AudioSourceKind::Mic ? urls.camera_mic : urls.screen_desktop) = listener.value().url();
    prepared_.dual_audio.push_back({kind, std::move(listener).value()});
  }
  return urls;
}

Recorder::Prepared Recorder::take_prepared_inputs() {
  const std::lock_guard guard(prepared_lock_);
  Prepared taken;
  taken.audio = std::exchange(prepared_.audio, {});
  taken.preview = std::exchange(prepared_.preview, std::nullopt);
  taken.camera_input = std::exchange(prepared_.camera_input, std::nullopt);
  return taken;
}

Recorder::Prepared Recorder::take_prepared_dual_inputs() {
  const std::lock_guard guard(prepared_lock_);
  Prepared taken;
  taken.dual_audio = std::exchange(prepared_.dual_audio, {});
  taken.preview = std::exchange(prepared_.preview, std::nullopt);
  return taken;
}

void Recorder::expire_prepared_listeners() {
  std::unique_lock guard(prepared_lock_);
  while (!closing_) {
    const bool any = !prepared_.audio.empty() || !prepared_.dual_audio.empty() ||
                     prepared_.preview.has_value() || prepared_.camera_input.has_value();
    if (!any) {
      prepared_changed_.wait(guard);
      continue;
    }
    const auto expiry = prepared_.made_at + host_->prepared_listener_life;
    if (prepared_changed_.wait_until(guard, expiry) == std::cv_status::timeout &&
        Clock::now() >= expiry) {
      prepared_.audio.clear();
      prepared_.dual_audio.clear();
      prepared_.preview.reset();
      prepared_.camera_input.reset();
    }
  }
}

// ---- Level monitor -----------------------------------------------------------------------------

std::optional<LevelMonitor> Recorder::take_level_monitor() {
  const std::lock_guard guard(monitor_lock_);
  monitor_slot_.generation += 1;
  return std::exchange(monitor_slot_.monitor, std::nullopt);
}

void Recorder::stop_level_monitor() {
  end_level_monitor(take_level_monitor());
}

void Recorder::start_level_monitor(const MonitorRequest& request) {
  std::uint64_t generation = 0;
  std::optional<LevelMonitor> old;
  {
    const std::lock_guard guard(monitor_lock_);
    if (recording_active_->load()) return;
    generation = ++monitor_slot_.generation;
    old = std::exchange(monitor_slot_.monitor, std::nullopt);
  }
  end_level_monitor(std::move(old));
  const SendEvent send_event = [self = weak_from_this()](std::string_view event,
                                                         const json& payload) {
    if (const auto recorder = self.lock()) recorder->send(event, payload);
  };
  LevelMonitor fresh = start_monitor_threads(request, send_event, [host = host_](auto line) {
    if (host->warn) host->warn(line);
  });
  {
    const std::lock_guard guard(monitor_lock_);
    if (monitor_slot_.generation == generation && !recording_active_->load()) {
      monitor_slot_.monitor = std::move(fresh);
      return;
    }
  }
  // A stop, another start or a take came in between.
  end_level_monitor(std::move(fresh));
}

// ---- Events ------------------------------------------------------------------------------------

void Recorder::send(std::string_view event, const json& payload) const {
  if (host_->send_event) host_->send_event(event, payload);
}

void Recorder::emit_usage_attempt(std::string_view mode, std::string_view detail,
                                  std::optional<double> value,
                                  std::optional<std::string_view> reason) {
  json payload{{"mode", is_usage_mode(mode) ? mode : "screen"},
               {"detail", detail},
               {"value", value && *value > 0 ? *value : 0.0}};
  if (reason) payload["reason"] = *reason;
  send(kRecordingUsageAttemptEvent, payload);
}

void Recorder::warn(std::string_view line) const {
  if (host_->warn) host_->warn(line);
}

}  // namespace lq::recording

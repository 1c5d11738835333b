#include "platform/sound_devices.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <algorithm>

namespace lq::platform {
namespace {

constexpr const char* kClientName = "Lumenquill";

std::string pulse_error_text(int code) {
  return pa_strerror(code);
}

// One connection to the sound server, driven on the calling thread until each query is answered.
class ServerQuery {
 public:
  ServerQuery() : loop_(pa_mainloop_new()) {
    if (loop_ == nullptr) return;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), kClientName);
    if (context_ == nullptr) return;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) {
        ready_ = true;
        return;
      }
      if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(loop_, 1, nullptr) < 0) return;
    }
  }
  ~ServerQuery() {
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_ != nullptr) pa_mainloop_free(loop_);
  }
  ServerQuery(const ServerQuery&) = delete;
  ServerQuery& operator=(const ServerQuery&) = delete;

  Result<void> ready() const {
    if (ready_) return {};
    const int code = context_ != nullptr ? pa_context_errno(context_) : PA_ERR_INTERNAL;
    return Failure{pulse_error_text(code == PA_OK ? PA_ERR_CONNECTIONREFUSED : code)};
  }

  // Runs the operation to its end; false when the connection broke meanwhile.
  bool finish(pa_operation* operation) {
    if (operation == nullptr) return false;
    bool ok = true;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
      if (pa_mainloop_iterate(loop_, 1, nullptr) < 0) {
        ok = false;
        break;
      }
    }
    pa_operation_unref(operation);
    return ok;
  }

  std::string last_error() const { return pulse_error_text(pa_context_errno(context_)); }
  pa_context* context() const { return context_; }

 private:
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool ready_ = false;
};

struct Listed {
  std::vector<SoundDevice> devices;
  // An output's monitor, by output, for the capture of the computer's sound.
  std::vector<std::pair<std::string, std::string>> monitors;
  std::string default_name;
};

void on_server_info(pa_context*, const pa_server_info* info, void* data) {
  auto& [direction, listed] = *static_cast<std::pair<SoundDirection, Listed*>*>(data);
  if (info == nullptr) return;
  const char* name =
      direction == SoundDirection::kOutput ? info->default_sink_name : info->default_source_name;
  if (name != nullptr) listed->default_name = name;
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
  if (eol != 0 || info == nullptr) return;
  auto* listed = static_cast<Listed*>(data);
  listed->devices.push_back(
      {.id = info->name, .name = info->description != nullptr ? info->description : info->name});
  if (info->monitor_source_name != nullptr) {
    listed->monitors.emplace_back(info->name, info->monitor_source_name);
  }
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
  if (eol != 0 || info == nullptr) return;
  // A monitor replays an output; it is offered as that output, not as a microphone.
  if (info->monitor_of_sink != PA_INVALID_INDEX) return;
  auto* listed = static_cast<Listed*>(data);
  listed->devices.push_back(
      {.id = info->name, .name = info->description != nullptr ? info->description : info->name});
}

Result<Listed> list(SoundDirection direction) {
  ServerQuery query;
  if (auto ready = query.ready(); !ready) return Failure{ready.error()};
  Listed listed;
  std::pair<SoundDirection, Listed*> info_target{direction, &listed};
  if (!query.finish(pa_context_get_server_info(query.context(), on_server_info, &info_target))) {
    return Failure{query.last_error()};
  }
  pa_operation* devices =
      direction == SoundDirection::kOutput
          ? pa_context_get_sink_info_list(query.context(), on_sink, &listed)
          : pa_context_get_source_info_list(query.context(), on_source, &listed);
  if (!query.finish(devices)) return Failure{query.last_error()};
  for (auto& device : listed.devices) device.is_default = device.id == listed.default_name;
  std::stable_sort(listed.devices.begin(), listed.devices.end(),
                   [](const SoundDevice& a, const SoundDevice& b) {
                     return a.is_default && !b.is_default;
                   });
  return listed;
}

}  // namespace

Result<std::vector<SoundDevice>> list_sound_devices(SoundDirection direction) {
  auto listed = list(direction);
  if (!listed) return Failure{listed.error()};
  return std::move(listed).value().devices;
}

Result<std::string> resolve_default_device(SoundDirection direction) {
  auto listed = list(direction);
  if (!listed) return Failure{listed.error()};
  const auto& devices = listed.value().devices;
  if (devices.empty()) return Failure{pulse_error_text(PA_ERR_NOENTITY)};
  return devices.front().id;
}

Result<std::unique_ptr<SoundCapture>> SoundCapture::open(
    SoundDirection kind, const std::optional<std::string>& device_id, std::size_t packet_frames) {
  const std::string no_device =
      kind == SoundDirection::kInput ? "no input device: " : "no output device: ";
  auto listed = list(kind);
  if (!listed) return Failure{no_device + listed.error()};
  const auto& devices = listed.value().devices;
  // An id that names no device any more (unplugged since it was listed) records the default.
  auto chosen = std::find_if(devices.begin(), devices.end(),
                             [&](const SoundDevice& d) { return device_id && d.id == *device_id; });
  if (chosen == devices.end()) chosen = devices.begin();
  if (chosen == devices.end()) return Failure{no_device + pulse_error_text(PA_ERR_NOENTITY)};
  std::string source = chosen->id;
  if (kind == SoundDirection::kOutput) {
    const auto& monitors = listed.value().monitors;
    const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                      [&](const auto& pair) { return pair.first == source; });
    source = monitor != monitors.end() ? monitor->second : source + ".monitor";
  }
  const pa_sample_spec spec{.format = PA_SAMPLE_FLOAT32LE,
                            .rate = kCaptureRate,
                            .channels = static_cast<std::uint8_t>(kCaptureChannels)};
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.fragsize = static_cast<std::uint32_t>(packet_frames * kCaptureFrameBytes);
  int error = PA_OK;
  pa_simple* stream =
      pa_simple_new(nullptr, kClientName, PA_STREAM_RECORD, source.c_str(), "Recording", &spec,
                    nullptr, &attributes, &error);
  if (stream == nullptr) return Failure{"activate: " + pulse_error_text(error)};
  return std::unique_ptr<SoundCapture>(new SoundCapture(stream, packet_frames));
}

SoundCapture::~SoundCapture() {
  pa_simple_free(stream_);
}

Result<void> SoundCapture::read(std::span<float> packet) {
  int error = PA_OK;
  if (pa_simple_read(stream_, packet.data(), packet.size_bytes(), &error) < 0) {
    return Failure{pulse_error_text(error)};
  }
  return {};
}

std::optional<std::uint64_t> SoundCapture::latency_us() {
  int error = PA_OK;
  const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
  if (latency == static_cast<pa_usec_t>(-1)) return std::nullopt;
  return latency;
}

}  // namespace lq::platform

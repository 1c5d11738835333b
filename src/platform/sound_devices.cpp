#include "platform/sound_devices.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <cstring>

#include "platform/shared_library.h"

namespace lq::platform {
namespace {

constexpr const char* kClientName = "Lumenquill";

// libpulse's functions, found in the library by the first use of the sound server rather than
// linked: linked, it and the ten libraries it needs in turn (the sound file codecs among them) were
// loaded before main on every start, for recordings that most runs never make.
#define LQ_PULSE_FUNCTIONS(X)     \
  X(context_connect)              \
  X(context_disconnect)           \
  X(context_errno)                \
  X(context_get_server_info)      \
  X(context_get_sink_info_list)   \
  X(context_get_source_info_list) \
  X(context_get_state)            \
  X(context_new)                  \
  X(context_set_state_callback)   \
  X(context_unref)                \
  X(mainloop_free)                \
  X(mainloop_get_api)             \
  X(mainloop_iterate)             \
  X(mainloop_new)                 \
  X(operation_get_state)          \
  X(operation_unref)              \
  X(stream_connect_record)        \
  X(stream_disconnect)            \
  X(stream_drop)                  \
  X(stream_get_latency)           \
  X(stream_get_state)             \
  X(stream_new)                   \
  X(stream_peek)                  \
  X(stream_set_state_callback)    \
  X(stream_unref)                 \
  X(strerror)                     \
  X(threaded_mainloop_free)       \
  X(threaded_mainloop_get_api)    \
  X(threaded_mainloop_lock)       \
  X(threaded_mainloop_new)        \
  X(threaded_mainloop_signal)     \
  X(threaded_mainloop_start)      \
  X(threaded_mainloop_stop)       \
  X(threaded_mainloop_unlock)     \
  X(threaded_mainloop_wait)

struct PulseLibrary {
#define LQ_PULSE_SLOT(name) decltype(&::pa_##name) name;
  LQ_PULSE_FUNCTIONS(LQ_PULSE_SLOT)
#undef LQ_PULSE_SLOT
};

// The library, opened once for the process.
const Result<PulseLibrary>& pulse_library() {
#define LQ_PULSE_BIND(name) library.bind(p.name, "pa_" #name),
  static const Result<PulseLibrary> loaded = SharedLibrary::table<PulseLibrary>(
      "libpulse.so.0", [](const SharedLibrary& library, PulseLibrary& p) {
        return SharedLibrary::all({LQ_PULSE_FUNCTIONS(LQ_PULSE_BIND)});
      });
#undef LQ_PULSE_BIND
  return loaded;
}

// Only after `usable_pulse` has said the library is in: every way in here (the lists and the
// capture's opening) asks that first.
const PulseLibrary& pulse() {
  return pulse_library().value();
}

Result<void> usable_pulse() {
  return SharedLibrary::opened(pulse_library(), "the sound server's library");
}

std::string pulse_error_text(int code) {
  return pulse().strerror(code);
}

// One connection to the sound server, driven on the calling thread until each query is answered.
class ServerQuery {
 public:
  ServerQuery() : loop_(pulse().mainloop_new()) {
    if (loop_ == nullptr) return;
    context_ = pulse().context_new(pulse().mainloop_get_api(loop_), kClientName);
    if (context_ == nullptr) return;
    if (pulse().context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    for (;;) {
      const pa_context_state_t state = pulse().context_get_state(context_);
      if (state == PA_CONTEXT_READY) {
        ready_ = true;
        return;
      }
      if (!PA_CONTEXT_IS_GOOD(state) || pulse().mainloop_iterate(loop_, 1, nullptr) < 0) return;
    }
  }
  ~ServerQuery() {
    if (context_ != nullptr) {
      pulse().context_disconnect(context_);
      pulse().context_unref(context_);
    }
    if (loop_ != nullptr) pulse().mainloop_free(loop_);
  }
  ServerQuery(const ServerQuery&) = delete;
  ServerQuery& operator=(const ServerQuery&) = delete;

  Result<void> ready() const {
    if (ready_) return {};
    const int code = context_ != nullptr ? pulse().context_errno(context_) : PA_ERR_INTERNAL;
    return Failure{pulse_error_text(code == PA_OK ? PA_ERR_CONNECTIONREFUSED : code)};
  }

  // Runs the operation to its end; false when the connection broke meanwhile.
  bool finish(pa_operation* operation) {
    if (operation == nullptr) return false;
    bool ok = true;
    while (pulse().operation_get_state(operation) == PA_OPERATION_RUNNING) {
      if (pulse().mainloop_iterate(loop_, 1, nullptr) < 0) {
        ok = false;
        break;
      }
    }
    pulse().operation_unref(operation);
    return ok;
  }

  std::string last_error() const { return pulse_error_text(pulse().context_errno(context_)); }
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
  if (auto usable = usable_pulse(); !usable) return Failure{usable.error()};
  ServerQuery query;
  if (auto ready = query.ready(); !ready) return Failure{ready.error()};
  Listed listed;
  std::pair<SoundDirection, Listed*> info_target{direction, &listed};
  if (!query.finish(
          pulse().context_get_server_info(query.context(), on_server_info, &info_target))) {
    return Failure{query.last_error()};
  }
  pa_operation* devices =
      direction == SoundDirection::kOutput
          ? pulse().context_get_sink_info_list(query.context(), on_sink, &listed)
          : pulse().context_get_source_info_list(query.context(), on_source, &listed);
  if (!query.finish(devices)) return Failure{query.last_error()};
  for (auto& device : listed.devices) device.is_default = device.id == listed.default_name;
  std::stable_sort(
      listed.devices.begin(), listed.devices.end(),
      [](const SoundDevice& a, const SoundDevice& b) { return a.is_default && !b.is_default; });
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

// A record stream on a connection of its own, run by the library's thread; the caller's thread
// takes what has arrived under its lock.
struct SoundCapture::Connection {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  // The part of the server's current fragment not yet handed out.
  const char* pending = nullptr;
  std::size_t pending_bytes = 0;

  ~Connection() {
    if (loop == nullptr) return;
    pulse().threaded_mainloop_stop(loop);
    if (stream != nullptr) {
      pulse().stream_disconnect(stream);
      pulse().stream_unref(stream);
    }
    if (context != nullptr) {
      pulse().context_disconnect(context);
      pulse().context_unref(context);
    }
    pulse().threaded_mainloop_free(loop);
  }

  std::string error_text() const { return pulse_error_text(pulse().context_errno(context)); }
};

namespace {

// Every change of state wakes the thread that opens the stream.
void on_context_state(pa_context*, void* loop) {
  pulse().threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
void on_stream_state(pa_stream*, void* loop) {
  pulse().threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

SoundCapture::SoundCapture(std::unique_ptr<Connection> connection, std::size_t packet_frames)
    : connection_(std::move(connection)), packet_frames_(packet_frames) {}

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

  auto connection = std::make_unique<Connection>();
  const auto refused = [](const std::string& text) { return Failure{"activate: " + text}; };
  connection->loop = pulse().threaded_mainloop_new();
  if (connection->loop == nullptr) return refused(pulse_error_text(PA_ERR_INTERNAL));
  connection->context =
      pulse().context_new(pulse().threaded_mainloop_get_api(connection->loop), kClientName);
  if (connection->context == nullptr) return refused(pulse_error_text(PA_ERR_INTERNAL));
  pulse().context_set_state_callback(connection->context, on_context_state, connection->loop);
  if (pulse().context_connect(connection->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return refused(connection->error_text());
  }
  pulse().threaded_mainloop_lock(connection->loop);
  if (pulse().threaded_mainloop_start(connection->loop) < 0) {
    pulse().threaded_mainloop_unlock(connection->loop);
    return refused(pulse_error_text(PA_ERR_INTERNAL));
  }
  const auto fail_locked = [&](int code) {
    pulse().threaded_mainloop_unlock(connection->loop);
    return refused(pulse_error_text(code));
  };
  for (;;) {
    const pa_context_state_t state = pulse().context_get_state(connection->context);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) return fail_locked(pulse().context_errno(connection->context));
    pulse().threaded_mainloop_wait(connection->loop);
  }
  const pa_sample_spec spec{.format = PA_SAMPLE_FLOAT32LE,
                            .rate = kCaptureRate,
                            .channels = static_cast<std::uint8_t>(kCaptureChannels)};
  connection->stream = pulse().stream_new(connection->context, "Recording", &spec, nullptr);
  if (connection->stream == nullptr) return fail_locked(pulse().context_errno(connection->context));
  pulse().stream_set_state_callback(connection->stream, on_stream_state, connection->loop);
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.fragsize = static_cast<std::uint32_t>(packet_frames * kCaptureFrameBytes);
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                     PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  if (pulse().stream_connect_record(connection->stream, source.c_str(), &attributes, flags) < 0) {
    return fail_locked(pulse().context_errno(connection->context));
  }
  for (;;) {
    const pa_stream_state_t state = pulse().stream_get_state(connection->stream);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) return fail_locked(pulse().context_errno(connection->context));
    pulse().threaded_mainloop_wait(connection->loop);
  }
  pulse().threaded_mainloop_unlock(connection->loop);
  return std::unique_ptr<SoundCapture>(new SoundCapture(std::move(connection), packet_frames));
}

SoundCapture::~SoundCapture() = default;

Result<std::size_t> SoundCapture::take_available(std::span<float> buffer) {
  Connection& c = *connection_;
  auto* out = reinterpret_cast<char*>(buffer.data());
  const std::size_t room = buffer.size_bytes() / kCaptureFrameBytes * kCaptureFrameBytes;
  std::size_t filled = 0;
  pulse().threaded_mainloop_lock(c.loop);
  while (filled < room) {
    if (!PA_STREAM_IS_GOOD(pulse().stream_get_state(c.stream)) ||
        !PA_CONTEXT_IS_GOOD(pulse().context_get_state(c.context))) {
      const int code = pulse().context_errno(c.context);
      pulse().threaded_mainloop_unlock(c.loop);
      return Failure{pulse_error_text(code == PA_OK ? PA_ERR_KILLED : code)};
    }
    if (c.pending_bytes == 0) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pulse().stream_peek(c.stream, &data, &bytes) < 0) {
        const int code = pulse().context_errno(c.context);
        pulse().threaded_mainloop_unlock(c.loop);
        return Failure{pulse_error_text(code)};
      }
      if (bytes == 0) break;
      // A hole in the server's buffer (nothing was recorded there) keeps its length as silence.
      c.pending = static_cast<const char*>(data);
      c.pending_bytes = bytes;
    }
    const std::size_t taken = std::min(room - filled, c.pending_bytes);
    if (c.pending != nullptr) {
      std::memcpy(out + filled, c.pending, taken);
      c.pending += taken;
    } else {
      std::memset(out + filled, 0, taken);
    }
    filled += taken;
    c.pending_bytes -= taken;
    if (c.pending_bytes == 0) {
      c.pending = nullptr;
      pulse().stream_drop(c.stream);
    }
  }
  pulse().threaded_mainloop_unlock(c.loop);
  return filled / kCaptureFrameBytes;
}

std::optional<std::uint64_t> SoundCapture::latency_us() {
  Connection& c = *connection_;
  pulse().threaded_mainloop_lock(c.loop);
  pa_usec_t latency = 0;
  int negative = 0;
  const bool known = pulse().stream_get_latency(c.stream, &latency, &negative) == 0;
  pulse().threaded_mainloop_unlock(c.loop);
  if (!known) return std::nullopt;
  return negative != 0 ? 0 : latency;
}

}  // namespace lq::platform

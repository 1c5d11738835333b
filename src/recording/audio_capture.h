// One capture thread per sound source of a take: it waits for the encoder to connect to the
// source's listener, records the device, and writes the sound into the connection where the
// take's timeline puts it. When the device fails mid-take the user is warned once and the stream
// goes on as silence, so the encoder neither stalls nor loses its picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/loopback_socket.h"
#include "recording/levels.h"
#include "recording/loopback_inputs.h"
#include "recording/running_take.h"

namespace lq::recording {

struct AudioCaptureJob {
  SendEvent send;
  std::function<void(std::string_view)> warn;
  AudioSourceKind source = AudioSourceKind::Mic;
  std::optional<std::string> device_id;
  platform::LoopbackListener listener;
  StopFlag stop;
  LevelSource levels;
  // Set by the encoder's observer at its first picture, or at the start of a sound-only take.
  std::shared_ptr<Guarded<std::optional<Clock::time_point>>> capture_start;
  std::int64_t encoder_pid = 0;
  std::shared_ptr<FeederSockets> sockets;
};

void run_audio_capture(AudioCaptureJob job);

}  // namespace lq::recording

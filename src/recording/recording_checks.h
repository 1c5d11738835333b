// The checks a recording request must pass before its encoder runs. The pages build the whole
// ffmpeg command line; the core runs it only when it writes exactly the one requested file, never
// overwrites, reads only the loopback streams prepared for this take or a local capture device,
// and names only the options, formats and filters the recorder's own builders emit, each with a
// value of the expected form. The checks are pure: they read the request, the allowed loopback
// addresses and, for the output folder, the file system. The first failed test gives its sentence.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "result.h"

namespace lq::recording {

// The argument "request" of start_recording.
struct StartRequest {
  std::vector<std::string> ffmpeg_args;
  std::string output_path;
  std::optional<std::string> usage_mode;
  std::optional<std::string> desktop_device_id;
  std::optional<std::string> mic_device_id;
  bool audio_only = false;
};

// "Invalid recording output path.", "Recording output path must be absolute.", "Unsupported
// recording file type." or "Recording folder does not exist."; whether the file exists is the
// start's business.
Result<void> check_recording_output_path(const std::string& path);

// "Invalid audio device." for more than 512 bytes, a NUL byte or a line feed.
Result<void> check_audio_device_id(const std::optional<std::string>& id);

// Every test, in order; `allowed_addresses` are the "tcp://127.0.0.1:<port>" URLs of this take.
Result<void> check_recording_request(const StartRequest& request,
                                     const std::vector<std::string>& allowed_addresses);

}  // namespace lq::recording

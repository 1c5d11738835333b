// One recording encoder: the ffmpeg process a take runs, started with the take's arguments exactly,
// its three standard streams as pipes, in a process group of its own. The observer thread reads its
// output through `pump_output` and reaps it through `wait_for_end`; a stop writes to its standard
// input; a kill ends its whole group. Only the observer reaps, and a kill after the reap is never
// sent, so a recycled process id is never hit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"
#include "result.h"

namespace lq::recording {

class EncoderProcess {
 public:
  // "Could not start ffmpeg: " and the system's text when it cannot start.
  static Result<std::shared_ptr<EncoderProcess>> start(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args);

  EncoderProcess(std::int64_t pid, FileDescriptor input, FileDescriptor output,
                 FileDescriptor errors);
  EncoderProcess(const EncoderProcess&) = delete;
  EncoderProcess& operator=(const EncoderProcess&) = delete;

  std::int64_t pid() const { return pid_; }
  // 0, or the errno of the write (EPIPE once the encoder has closed its input).
  int write_input(std::string_view bytes);
  // SIGKILL to the encoder's group, unless it has been reaped already.
  void kill();

  // Observer thread only: the chunks of standard output and error until both end.
  void pump_output(const std::function<void(std::string_view)>& on_output,
                   const std::function<void(std::string_view)>& on_errors);
  // Observer thread only, after pump_output: waits for the end; the exit code, or none when a
  // signal ended it.
  std::optional<int> wait_for_end();

 private:
  std::int64_t pid_;
  std::mutex input_lock_;
  FileDescriptor input_;
  FileDescriptor output_;
  FileDescriptor errors_;
  std::mutex reap_lock_;
  bool reaped_ = false;
};

}  // namespace lq::recording

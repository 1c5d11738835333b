#include "recording/encoder_process.h"

#include <chrono>
#include <thread>

#include "os/process.h"
#include "os_error.h"

namespace lq::recording {
namespace {

constexpr auto kReapPoll = std::chrono::milliseconds(10);

}  // namespace

Result<std::shared_ptr<EncoderProcess>> EncoderProcess::start(
    const std::filesystem::path& program, const std::vector<std::string>& args) {
  os::SupervisedChild child = os::start_supervised_program(program, args);
  if (child.start_error != 0) {
    return Failure{"Could not start ffmpeg: " + os_error_text(child.start_error)};
  }
  return std::make_shared<EncoderProcess>(child.pid, std::move(child.input),
                                          std::move(child.output), std::move(child.errors));
}

EncoderProcess::EncoderProcess(std::int64_t pid, FileDescriptor input, FileDescriptor output,
                               FileDescriptor errors)
    : pid_(pid), input_(std::move(input)), output_(std::move(output)), errors_(std::move(errors)) {}

int EncoderProcess::write_input(std::string_view bytes) {
  const std::lock_guard guard(input_lock_);
  if (!input_.is_open()) return EPIPE;
  return os::write_to_pipe(input_.get(), bytes);
}

void EncoderProcess::kill() {
  const std::lock_guard guard(reap_lock_);
  if (!reaped_) os::kill_process_group(pid_);
}

void EncoderProcess::pump_output(const std::function<void(std::string_view)>& on_output,
                                 const std::function<void(std::string_view)>& on_errors) {
  os::pump_child_output(output_.get(), errors_.get(), on_output, on_errors);
}

std::optional<int> EncoderProcess::wait_for_end() {
  // Polled rather than waited for, so that a kill can take the lock between two looks.
  for (;;) {
    {
      const std::lock_guard guard(reap_lock_);
      if (const auto exit = os::poll_child_exit(pid_)) {
        reaped_ = true;
        if (exit->wait_error != 0 || !exit->exited) return std::nullopt;
        return exit->exit_code;
      }
    }
    std::this_thread::sleep_for(kReapPoll);
  }
}

}  // namespace lq::recording

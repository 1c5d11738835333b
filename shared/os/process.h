// This process and the programs it runs: its id, process groups, and a program run to its end with
// its output captured.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "file_io.h"

namespace lq::os {

std::uint32_t own_process_id();

// Whether a process with the id still runs (one of another user counts as running).
bool process_exists(std::uint32_t id);

// A process as the system tells it apart from a later one given the same id: the id, when it
// started (clock ticks since boot) and the process-id namespace the id belongs to.
struct ProcessIdentity {
  std::uint32_t id = 0;
  std::uint64_t start = 0;
  std::uint64_t id_space = 0;
};
// The identity of the running process with the id (this process's by own_process_id()); none
// when there is none or the system does not say.
std::optional<ProcessIdentity> process_identity(std::uint32_t id);

// Whether the process still runs. One that has exited counts as ended even before it is reaped,
// and so does a later process that got its id. One of another namespace cannot be looked at from
// here: unknown, as is any failure to ask.
enum class ProcessState { running, ended, unknown };
ProcessState process_state(const ProcessIdentity& process);

// The running program's executable; empty, with `error` set, when the system does not say.
std::filesystem::path own_executable(std::error_code& error);

// In a child between fork and exec (async-signal-safe): makes it the leader of a process group of
// its own, so that kill_process_group reaches everything it starts.
void become_process_group_leader();
// In a child between fork and exec (async-signal-safe): the system ends the child when the parent
// `parent` ends, however it ends, so that a killed application leaves no child running. A parent
// gone before the call ends the child at once.
void die_with_parent(std::uint32_t parent);
// In a child between fork and exec (async-signal-safe): every descriptor above the standard
// streams closes at the exec, so the program gets none of this process's files and sockets. A
// kernel without close_range leaves them as they were.
void close_descriptors_at_exec();
void kill_process_group(std::int64_t leader);

// Whether the file at `path` may be run by this process.
bool is_executable(const std::filesystem::path& path);

// How a run ended. `start_error` is 0 or the errno of making its pipes or of starting it; a run
// that started either finished (`exit_code` when it exited rather than being killed), overran, or
// was stopped (`stopped`, also for a run never started because the stop came first).
struct ProgramRun {
  int start_error = 0;
  bool timed_out = false;
  bool stopped = false;
  bool exited = false;
  int exit_code = 0;
  std::string out;
  std::string err;

  bool succeeded() const {
    return start_error == 0 && !timed_out && !stopped && exited && exit_code == 0;
  }
};

// Runs `program` with `args`, no input and both outputs captured, in a process group of its own;
// once `limit` passes, or `stop` is asked for, the whole group is killed and the child reaped. The
// run lasts until the child has ended and both outputs have closed (a grandchild may hold them).
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit, std::stop_token stop = {});

// A program started with a pipe to its standard input and one from its standard output, its
// standard error discarded, the environment and working folder inherited. `start_error` is 0 or
// the errno of making the pipes or of starting it.
struct PipedChild {
  int start_error = 0;
  std::int64_t pid = -1;
  FileDescriptor input{-1};   // the write end of the child's standard input
  FileDescriptor output{-1};  // the read end of the child's standard output
};
PipedChild start_piped_program(const std::filesystem::path& program,
                               const std::vector<std::string>& args);

// A program started with pipes to all three standard streams, in a process group of its own (so
// that kill_process_group also ends whatever it starts), the environment and working folder
// inherited. `start_error` is 0 or the errno of making the pipes or of starting it.
struct SupervisedChild {
  int start_error = 0;
  std::int64_t pid = -1;
  FileDescriptor input{-1};   // the write end of the child's standard input
  FileDescriptor output{-1};  // the read end of the child's standard output
  FileDescriptor errors{-1};  // the read end of the child's standard error
};
SupervisedChild start_supervised_program(const std::filesystem::path& program,
                                         const std::vector<std::string>& args);

// A program started in a process group of its own with its standard output on a pipe and its
// standard input and error on the null device. `start_error` is 0 or the errno of making the pipe
// or of starting it.
struct JobChild {
  int start_error = 0;
  std::int64_t pid = -1;
  FileDescriptor output{-1};  // the read end of the child's standard output
};
JobChild start_job_program(const std::filesystem::path& program,
                           const std::vector<std::string>& args);

// Reads a child's standard output and error as they come, handing each chunk to its callback in
// arrival order, until both pipes have reached their end (or a read fails). Blocks its thread.
void pump_child_output(int output_fd, int errors_fd,
                       const std::function<void(std::string_view)>& on_output,
                       const std::function<void(std::string_view)>& on_errors);

// Ends the process at once (SIGKILL); 0, or the errno (ESRCH once it has been reaped).
int kill_process(std::int64_t pid);
// Without waiting: true once the child has ended (it is then reaped) or cannot be asked about.
bool child_has_ended(std::int64_t pid);

// Without waiting: how the child ended, once it has (it is then reaped); none while it runs.
// `wait_error` is the errno when the system could not be asked.
struct ChildExit {
  int wait_error = 0;
  bool exited = false;  // it exited rather than being killed
  int exit_code = 0;
};
std::optional<ChildExit> poll_child_exit(std::int64_t pid);
// Waits as long as it takes for the child to end, without reaping it: its id stays its own (and
// its process group reachable) until reap_child, so another thread may still signal it safely.
ChildExit wait_for_child_exit(std::int64_t pid);
// Waits as long as it takes for the child to end and reaps it; returns at once for one reaped.
void reap_child(std::int64_t pid);

// Writes all of `bytes` to a pipe whose reader may be gone: 0, or the errno (EPIPE then) instead of
// the signal that would end this process.
int write_to_pipe(int fd, std::string_view bytes);

}  // namespace lq::os

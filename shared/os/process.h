// This process and the programs it runs: its id, process groups, and a program run to its end with
// its output captured.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace lq::os {

std::uint32_t own_process_id();

// Whether a process with the id still runs (one of another user counts as running).
bool process_exists(std::uint32_t id);

// The running program's executable; empty, with `error` set, when the system does not say.
std::filesystem::path own_executable(std::error_code& error);

// In a child between fork and exec (async-signal-safe): makes it the leader of a process group of
// its own, so that kill_process_group reaches everything it starts.
void become_process_group_leader();
// In a child between fork and exec (async-signal-safe): the system ends the child when the parent
// `parent` ends, however it ends, so that a killed application leaves no child running. A parent
// gone before the call ends the child at once.
void die_with_parent(std::uint32_t parent);
void kill_process_group(std::int64_t leader);

// Whether the file at `path` may be run by this process.
bool is_executable(const std::filesystem::path& path);

// How a run ended. `start_error` is 0 or the errno of making its pipes or of starting it; a run
// that started either finished (`exit_code` when it exited rather than being killed) or overran.
struct ProgramRun {
  int start_error = 0;
  bool timed_out = false;
  bool exited = false;
  int exit_code = 0;
  std::string out;
  std::string err;

  bool succeeded() const { return start_error == 0 && !timed_out && exited && exit_code == 0; }
};

// Runs `program` with `args`, no input and both outputs captured, in a process group of its own;
// once `limit` passes the whole group is killed.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit);

}  // namespace lq::os

// Runs the built tool server as a real child process with pipes on its standard input and output:
// send a line, read a line with a time-out, close input, wait for the exit status. Each process
// gets its own data folder through LUMENQUILL_APP_DATA_DIR.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq::test {

class AgentProcess {
 public:
  // `arguments` follow the program's name on its command line.
  AgentProcess(const std::filesystem::path& program, const std::filesystem::path& data_dir,
               std::vector<std::string> arguments = {});
  ~AgentProcess();
  AgentProcess(const AgentProcess&) = delete;
  AgentProcess& operator=(const AgentProcess&) = delete;

  // Writes the bytes as they are (add "\n" for a line). False when the process no longer reads its
  // input (it has ended or closed it); other write failures throw.
  bool send(std::string_view bytes);
  bool send_line(std::string_view line) {
    // Appended rather than `std::string(line) + "\n"`, which GCC 12 at -O2 warns of as a copy out
    // of bounds (a false positive of -Warray-bounds that showed with precompiled headers).
    std::string bytes(line);
    bytes += '\n';
    return send(bytes);
  }
  // The next output line without its line feed, or none when nothing came within the time-out or
  // the output ended.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void close_input();
  // Closes our end of the process's output, as a client that stops reading would.
  void close_output();
  // The exit status, or none when the process did not end within the time-out (it is then killed).
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string pending_;
};

}  // namespace lq::test

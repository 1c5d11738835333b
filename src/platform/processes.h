// The system's processes for the update preparation: their ids, executables and termination. The
// Windows form takes a process snapshot and opens each process; here /proc gives the same. This
// process's own id, executable and process groups are in os/process.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace lq {

// The system's processes, as the platform layer sees them.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  virtual std::vector<std::uint32_t> ids() const = 0;
  // The executable's full path; none when the process cannot be opened or queried.
  virtual std::optional<std::filesystem::path> executable(std::uint32_t pid) const = 0;
  // Ends the process at once; false when the system refused.
  virtual bool terminate(std::uint32_t pid) const = 0;
};

namespace platform {

class SystemProcesses final : public ProcessTable {
 public:
  std::vector<std::uint32_t> ids() const override;
  std::optional<std::filesystem::path> executable(std::uint32_t pid) const override;
  // SIGKILL: the process ends at once, as a terminated process does.
  bool terminate(std::uint32_t pid) const override;
};

// The running program's real user, and whether it runs with the rights of the superuser.
std::uint32_t own_user_id();
bool running_as_superuser();
// The user at the other end of a connected local socket; none when the system does not say.
std::optional<std::uint32_t> socket_peer_user(std::intptr_t socket);

// Runs `work` on a thread of its own with a stack of `stack_bytes` and waits for it; 0 or the
// system's error number when the thread could not start.
int run_on_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace platform
}  // namespace lq

// The system's processes for the update preparation: their ids, executables and termination. The
// Windows form takes a process snapshot and opens each process; here /proc gives the same.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "lib/update_prep.h"

namespace lq::platform {

class SystemProcesses final : public ProcessTable {
 public:
  std::vector<std::uint32_t> ids() const override;
  std::optional<std::filesystem::path> executable(std::uint32_t pid) const override;
  // SIGKILL: the process ends at once, as a terminated process does.
  bool terminate(std::uint32_t pid) const override;
};

// The running program's executable; none when the system does not say.
std::optional<std::filesystem::path> own_executable();

}  // namespace lq::platform

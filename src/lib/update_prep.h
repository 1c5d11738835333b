// Before an installer replaces the application's files, the application's other programs still
// running from its install folder are stopped: the application itself (other instances), the tool
// server, the speech worker and the sidecars. Only those programs are stopped, so an install
// folder shared with unrelated programs (a downloads folder, /usr/bin) loses nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/update_cache.h"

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

// File names of the programs that ship with the application, besides its own executable.
std::vector<std::string> install_program_names();

// Stops every process except `own_pid` (and 0) whose executable lies in the folder of
// `own_executable` or below it and is named like `own_executable` or one of install_program_names.
// Returns how many were stopped; failures are only warned about.
std::size_t stop_install_folder_processes(const std::filesystem::path& own_executable,
                                          std::uint32_t own_pid, const ProcessTable& processes,
                                          const UpdateWarn& warn);

}  // namespace lq

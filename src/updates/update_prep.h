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

#include "platform/processes.h"
#include "updates/update_cache.h"

namespace lq {

// File names of the programs that ship with the application, besides its own executable.
std::vector<std::string> install_program_names();

// Stops every process except `own_pid` (and 0) whose executable lies in the folder of
// `own_executable` or below it and is named like `own_executable` or one of install_program_names.
// Returns how many were stopped; failures are only warned about.
std::size_t stop_install_folder_processes(const std::filesystem::path& own_executable,
                                          std::uint32_t own_pid, const ProcessTable& processes,
                                          const UpdateWarn& warn);

}  // namespace lq

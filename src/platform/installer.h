// The install step: the verified installer runs as a program of its own, in passive mode (progress
// only, no questions), detached from the application, which then quits so that its files can be
// replaced. The Windows form hands the installer to the system's installer service with the same
// flag.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lq::platform {

inline constexpr std::string_view kPassiveInstallFlag = "/passive";
// Asks the installer to start the application again once it is done.
inline constexpr std::string_view kRelaunchFlag = "/relaunch";
// The names of the copies an install runs from begin so; the start-up check removes them, as the
// running installer may still be reading its copy when the application quits.
inline constexpr std::string_view kInstallerRunPrefix = "installer-run-";

// Writes `installer` to a new executable file in `folder` (only this user may run it), named with
// kInstallerRunPrefix, and starts
// it with the passive flag, and the relaunch flag when `restart`, in a session of its own.
// Throws std::system_error when the file cannot be written or the program cannot start.
void run_installer(const std::filesystem::path& folder, const std::string& installer, bool restart);

}  // namespace lq::platform

#include "platform/processes.h"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <system_error>

namespace lq::platform {
namespace {

std::optional<std::filesystem::path> read_link(const std::filesystem::path& link) {
  std::error_code error;
  auto target = std::filesystem::read_symlink(link, error);
  if (error || target.empty()) return std::nullopt;
  return target;
}

}  // namespace

std::vector<std::uint32_t> SystemProcesses::ids() const {
  std::vector<std::uint32_t> ids;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::uint32_t pid = 0;
    const auto [last, parse] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parse == std::errc() && last == name.data() + name.size()) ids.push_back(pid);
  }
  return ids;
}

std::optional<std::filesystem::path> SystemProcesses::executable(std::uint32_t pid) const {
  return read_link("/proc/" + std::to_string(pid) + "/exe");
}

bool SystemProcesses::terminate(std::uint32_t pid) const {
  return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

std::optional<std::filesystem::path> own_executable() {
  return read_link("/proc/self/exe");
}

}  // namespace lq::platform

#include "platform/child_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>

#include "os_error.h"

namespace lq {
namespace {

// The parent of `pid` from /proc/<pid>/stat: the fields after the command name, which is in
// parentheses and may itself hold spaces and parentheses, are "state ppid ...".
std::optional<long> parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return std::nullopt;
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  std::string state;
  long parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return parent;
}

}  // namespace

Result<void> lower_child_priority(std::uint32_t pid) {
  const std::string refused = "process " + std::to_string(pid) + " was not started by Lumenquill";
  const pid_t own = getpid();
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX) || static_cast<pid_t>(pid) == own) {
    return Failure{refused};
  }
  const auto child = static_cast<pid_t>(pid);
  if (parent_of(child) != static_cast<long>(own)) return Failure{refused};

  errno = 0;
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(child));
  if (current == -1 && errno != 0) return Failure{os_error_text(errno)};
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(child), std::max(current, kBelowNormalNice)) !=
      0) {
    return Failure{os_error_text(errno)};
  }
  return {};
}

}  // namespace lq

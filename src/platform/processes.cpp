#include "platform/processes.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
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

std::uint32_t own_user_id() {
  return ::getuid();
}

bool running_as_superuser() {
  return ::geteuid() == 0;
}

std::optional<std::uint32_t> socket_peer_user(std::intptr_t socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return std::nullopt;
  }
  return credentials.uid;
}

namespace {

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

int run_on_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
  }
  pthread_attr_destroy(&attributes);
  if (rc == 0) pthread_join(thread, nullptr);
  return rc;
}

}  // namespace lq::platform

#include "platform/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "os_error.h"

namespace lq::platform {
namespace {

constexpr int kBacklog = 128;

std::optional<sockaddr_in> address_of(int fd, bool peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  const int got = peer ? getpeername(fd, raw, &length) : getsockname(fd, raw, &length);
  if (got != 0 || address.sin_family != AF_INET) return std::nullopt;
  return address;
}

// "0100007F:1F90" as /proc/net/tcp writes an IPv4 address and port.
std::string proc_net_form(const sockaddr_in& address) {
  char text[32];
  std::snprintf(text, sizeof text, "%08X:%04X", address.sin_addr.s_addr,
                static_cast<unsigned>(ntohs(address.sin_port)));
  return text;
}

// The inode of the socket whose local end is `local` and remote end `remote`, from the system's
// table of TCP sockets.
std::optional<std::string> socket_inode(const sockaddr_in& local, const sockaddr_in& remote) {
  std::ifstream table("/proc/net/tcp");
  const std::string want_local = proc_net_form(local);
  const std::string want_remote = proc_net_form(remote);
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local_field, remote_field, state, queues, timer, retransmits, uid, timeout,
        inode;
    fields >> slot >> local_field >> remote_field >> state >> queues >> timer >> retransmits >>
        uid >> timeout >> inode;
    if (local_field == want_local && remote_field == want_remote) return inode;
  }
  return std::nullopt;
}

}  // namespace

bool LoopbackConnection::peer_is_process(std::int64_t pid) const {
  const auto ours = address_of(fd_.get(), false);
  const auto theirs = address_of(fd_.get(), true);
  if (!ours || !theirs || pid <= 0) return false;
  // The peer's socket has the peer's address as its local end and ours as its remote end.
  const auto inode = socket_inode(*theirs, *ours);
  if (!inode || *inode == "0") return false;
  const std::string link = "socket:[" + *inode + "]";
  std::error_code error;
  const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code read_error;
    const auto target = std::filesystem::read_symlink(it->path(), read_error);
    if (!read_error && target.native() == link) return true;
  }
  return false;
}

void LoopbackConnection::set_send_timeout(std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(fd_.get(), SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

Result<void> LoopbackConnection::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return Failure{os_error_text(errno)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

Result<std::size_t> LoopbackConnection::read_some(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = recv(fd_.get(), buffer, capacity, 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return Failure{os_error_text(errno)};
  }
}

void LoopbackConnection::shut_down() {
  shutdown(fd_.get(), SHUT_RDWR);
}

Result<LoopbackListener> LoopbackListener::open() {
  FileDescriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.is_open()) return Failure{os_error_text(errno)};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd.get(), kBacklog) != 0) {
    return Failure{os_error_text(errno)};
  }
  const auto bound = address_of(fd.get(), false);
  if (!bound) return Failure{os_error_text(errno)};
  return LoopbackListener(std::move(fd), ntohs(bound->sin_port));
}

std::string LoopbackListener::url() const {
  return "tcp://127.0.0.1:" + std::to_string(port_);
}

std::optional<std::shared_ptr<LoopbackConnection>> LoopbackListener::accept_within(
    std::chrono::milliseconds wait) {
  pollfd ready{.fd = fd_.get(), .events = POLLIN, .revents = 0};
  if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0 || (ready.revents & POLLIN) == 0) {
    return std::nullopt;
  }
  FileDescriptor accepted(accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!accepted.is_open()) return std::nullopt;
  const int flags = fcntl(accepted.get(), F_GETFL);
  if (flags < 0 || fcntl(accepted.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  const int on = 1;
  setsockopt(accepted.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::make_shared<LoopbackConnection>(std::move(accepted));
}

}  // namespace lq::platform

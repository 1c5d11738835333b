#include "os/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>

#include "file_io.h"

extern char** environ;

namespace lq::os {
namespace {

// Reads both pipes to their end while the program runs, so neither can fill and stall it, and
// waits for the program itself to end (a program may close its outputs and go on); stops the
// whole process group once the deadline passes or `stop` is asked for. The child is not reaped
// here, so its group id cannot have gone to another process when the group is killed.
void capture(pid_t pid, int out_fd, int err_fd, std::chrono::milliseconds limit,
             const std::stop_token& stop, ProgramRun& run) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Without a process descriptor (an old kernel) the run ends with its outputs, and the caller's
  // wait covers the rest.
  const FileDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  // A stop wakes the poll through this counter; should it not be made, the poll wakes often
  // enough to look at the stop itself.
  const FileDescriptor stop_event(stop.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)
                                                       : -1);
  const auto wake = [fd = stop_event.get()] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
  };
  std::optional<std::stop_callback<decltype(wake)>> on_stop;
  if (stop_event.is_open()) on_stop.emplace(stop, wake);
  const bool stop_unwoken = stop.stop_possible() && !stop_event.is_open();

  std::array<pollfd, 4> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0},
                            pollfd{ended.get(), POLLIN, 0}, pollfd{stop_event.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&run.out, &run.err};
  int open_count = 2;
  bool running = ended.is_open();
  char buffer[65536];
  while (open_count > 0 || running) {
    if (stop.stop_requested()) {
      run.stopped = true;
      ::killpg(pid, SIGKILL);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      ::killpg(pid, SIGKILL);
      break;
    }
    const long long wait = std::min<long long>(left.count(), stop_unwoken ? 50 : 1000 * 60 * 60);
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open_count;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      fds[2].fd = -1;
      running = false;
    }
  }
}

// The argv of posix_spawn: the program, its arguments, and the closing null.
std::vector<char*> argument_vector(const std::string& program,
                                   const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::uint32_t own_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

bool process_exists(std::uint32_t id) {
  if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

namespace {

// The inode of this process's process-id namespace, which names it.
std::optional<std::uint64_t> own_id_space() {
  struct stat facts {};
  if (::stat("/proc/self/ns/pid", &facts) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(facts.st_ino);
}

struct StatLine {
  char state = '?';
  std::uint64_t start = 0;
};

// The state and start time of /proc/<id>/stat; none when the file cannot be read (`error` then
// says why) or does not parse (EINVAL).
std::optional<StatLine> read_stat_line(std::uint32_t id, int& error) {
  const std::string path = "/proc/" + std::to_string(id) + "/stat";
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) {
    error = errno;
    return std::nullopt;
  }
  char buffer[1024];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n <= 0) {
    // A process that ends after the open leaves a file that reads as ESRCH.
    error = n == 0 ? ESRCH : errno;
    return std::nullopt;
  }
  const std::string_view line(buffer, static_cast<std::size_t>(n));
  // The program name in parentheses may hold spaces and parentheses of its own.
  const std::size_t name_end = line.rfind(')');
  error = EINVAL;
  if (name_end == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> fields;
  std::size_t at = name_end + 1;
  while (at < line.size()) {
    const std::size_t begin = line.find_first_not_of(" \n", at);
    if (begin == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \n", begin), line.size());
    fields.push_back(line.substr(begin, end - begin));
    at = end;
  }
  // After the name: the state (the line's third field), then 18 more before the start time.
  constexpr std::size_t kStartField = 19;
  if (fields.size() <= kStartField || fields[0].size() != 1) return std::nullopt;
  StatLine stat{.state = fields[0][0]};
  const std::string_view start = fields[kStartField];
  const auto parsed = std::from_chars(start.data(), start.data() + start.size(), stat.start);
  if (parsed.ec != std::errc{} || parsed.ptr != start.data() + start.size()) return std::nullopt;
  return stat;
}

}  // namespace

std::optional<ProcessIdentity> process_identity(std::uint32_t id) {
  const auto space = own_id_space();
  int error = 0;
  const auto stat = read_stat_line(id, error);
  if (!space || !stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
  return ProcessIdentity{.id = id, .start = stat->start, .id_space = *space};
}

ProcessState process_state(const ProcessIdentity& process) {
  if (own_id_space() != process.id_space) return ProcessState::unknown;
  int error = 0;
  const auto stat = read_stat_line(process.id, error);
  if (!stat) return error == ENOENT || error == ESRCH ? ProcessState::ended : ProcessState::unknown;
  // Z: exited, not yet reaped; X: being reaped.
  if (stat->state == 'Z' || stat->state == 'X' || stat->start != process.start) {
    return ProcessState::ended;
  }
  return ProcessState::running;
}

std::filesystem::path own_executable(std::error_code& error) {
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

void become_process_group_leader() {
  ::setpgid(0, 0);
}

void die_with_parent(std::uint32_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != static_cast<pid_t>(parent)) ::_exit(127);
}

void close_descriptors_at_exec() {
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
}

void kill_process_group(std::int64_t leader) {
  ::kill(-static_cast<pid_t>(leader), SIGKILL);
}

bool is_executable(const std::filesystem::path& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

namespace {

// A pipe whose two ends close on exec, or the errno of making it.
struct Pipe {
  int error = 0;
  FileDescriptor read{-1};
  FileDescriptor write{-1};
};
Pipe make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {.error = errno};
  return {.read = FileDescriptor(ends[0]), .write = FileDescriptor(ends[1])};
}

struct PipedStart {
  int start_error = 0;
  std::int64_t pid = -1;
  FileDescriptor input{-1};
  FileDescriptor output{-1};
  FileDescriptor errors{-1};
};

// Starts `program` with its standard output on a pipe, its standard input on a pipe when
// `input_piped` (else on /dev/null), its standard error on a third pipe when `errors_piped` (else
// on /dev/null), in a process group of its own when `own_group`.
PipedStart start_with_pipes(const std::filesystem::path& program,
                            const std::vector<std::string>& args, bool errors_piped, bool own_group,
                            bool input_piped = true) {
  Pipe in;
  if (input_piped) {
    in = make_pipe();
    if (in.error != 0) return {.start_error = in.error};
  }
  Pipe out = make_pipe();
  if (out.error != 0) return {.start_error = out.error};
  Pipe err;
  if (errors_piped) {
    err = make_pipe();
    if (err.error != 0) return {.start_error = err.error};
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input_piped)
    posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  if (errors_piped)
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child gets its three streams and nothing else of this process. Not every descriptor here
  // is marked close-on-exec (the page engine's sockets among them), and a child holding a socket's
  // copy keeps its connection open after this process has closed it.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }

  const std::string program_text = program.string();
  std::vector<char*> argv = argument_vector(program_text, args);

  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, program_text.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return {.start_error = spawned};
  return {.pid = pid,
          .input = std::move(in.write),
          .output = std::move(out.read),
          .errors = std::move(err.read)};
}

}  // namespace

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       std::chrono::milliseconds limit, std::stop_token stop) {
  if (stop.stop_requested()) return {.stopped = true};
  // Its own process group, so a run that overruns is stopped with every child it started.
  PipedStart started = start_with_pipes(program, args, true, true, false);
  if (started.start_error != 0) return {.start_error = started.start_error};
  const auto pid = static_cast<pid_t>(started.pid);
  ProgramRun run;
  capture(pid, started.output.get(), started.errors.get(), limit, stop, run);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exited = WIFEXITED(status);
  if (run.exited) run.exit_code = WEXITSTATUS(status);
  return run;
}

PipedChild start_piped_program(const std::filesystem::path& program,
                               const std::vector<std::string>& args) {
  PipedStart started = start_with_pipes(program, args, false, false);
  PipedChild child;
  child.start_error = started.start_error;
  child.pid = started.pid;
  child.input = std::move(started.input);
  child.output = std::move(started.output);
  return child;
}

SupervisedChild start_supervised_program(const std::filesystem::path& program,
                                         const std::vector<std::string>& args) {
  PipedStart started = start_with_pipes(program, args, true, true);
  SupervisedChild child;
  child.start_error = started.start_error;
  child.pid = started.pid;
  child.input = std::move(started.input);
  child.output = std::move(started.output);
  child.errors = std::move(started.errors);
  return child;
}

JobChild start_job_program(const std::filesystem::path& program,
                           const std::vector<std::string>& args) {
  PipedStart started = start_with_pipes(program, args, false, true, false);
  return {
      .start_error = started.start_error, .pid = started.pid, .output = std::move(started.output)};
}

void pump_child_output(int output_fd, int errors_fd,
                       const std::function<void(std::string_view)>& on_output,
                       const std::function<void(std::string_view)>& on_errors) {
  std::array<pollfd, 2> fds{pollfd{output_fd, POLLIN, 0}, pollfd{errors_fd, POLLIN, 0}};
  const std::array<const std::function<void(std::string_view)>*, 2> sinks{&on_output, &on_errors};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        if (*sinks[i]) (*sinks[i])(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

int kill_process(std::int64_t pid) {
  return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 ? 0 : errno;
}

bool child_has_ended(std::int64_t pid) {
  int status = 0;
  pid_t reaped = -1;
  do {
    reaped = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  return reaped != 0;
}

std::optional<ChildExit> poll_child_exit(std::int64_t pid) {
  int status = 0;
  pid_t reaped = -1;
  do {
    reaped = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return std::nullopt;
  if (reaped < 0) return ChildExit{.wait_error = errno};
  return ChildExit{.exited = WIFEXITED(status),
                   .exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0};
}

ChildExit wait_for_child_exit(std::int64_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) return ChildExit{.wait_error = errno};
  }
  return ChildExit{.exited = info.si_code == CLD_EXITED,
                   .exit_code = info.si_code == CLD_EXITED ? info.si_status : 0};
}

void reap_child(std::int64_t pid) {
  int status = 0;
  while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
  }
}

int write_to_pipe(int fd, std::string_view bytes) {
  // SIGPIPE is held back for this thread only, and one raised by this write is taken off again,
  // so that the process's own handling of the signal is left as it was.
  sigset_t pipe_signal;
  sigset_t previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  const int error = write_all(fd, bytes);
  if (error == EPIPE && !already_pending) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

}  // namespace lq::os

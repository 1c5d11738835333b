#include "platform/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "file_io.h"

extern char** environ;

namespace lq::platform {

void run_installer(const std::filesystem::path& folder, const std::string& installer,
                   bool restart) {
  // The verified bytes are written to a fresh file, so nothing swapped in after the check runs.
  std::string path = (folder / kInstallerRunPrefix).string() + "XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0)
    throw std::system_error(errno, std::generic_category(), "could not write the installer");
  int error = write_all(fd, installer);
  if (error == 0 && ::fchmod(fd, S_IRWXU) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    throw std::system_error(error, std::generic_category(), "could not write the installer");
  }

  std::string passive(kPassiveInstallFlag);
  std::string relaunch(kRelaunchFlag);
  std::vector<char*> argv = {path.data(), passive.data()};
  if (restart) argv.push_back(relaunch.data());
  argv.push_back(nullptr);
  // The installer outlives this process: it gets none of its files or sockets.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    ::unlink(path.c_str());
    throw std::system_error(error, std::generic_category(), "could not start the installer");
  }
}

}  // namespace lq::platform

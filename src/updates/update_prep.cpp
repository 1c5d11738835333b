#include "updates/update_prep.h"

#include <algorithm>

namespace lq {

std::vector<std::string> install_program_names() {
  return {"lumen_quill",         "lumenquill_agent", "lumenquill-agent",
          "offline-speech-host", "ffmpeg",           "ffprobe"};
}

std::size_t stop_install_folder_processes(const std::filesystem::path& own_executable,
                                          std::uint32_t own_pid, const ProcessTable& processes,
                                          const UpdateWarn& warn) {
  const std::filesystem::path folder = own_executable.parent_path().lexically_normal();
  std::string prefix = folder.string();
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix.empty() || own_executable.filename().empty()) return 0;
  if (prefix != "/") prefix += '/';
  std::vector<std::string> names = install_program_names();
  names.push_back(own_executable.filename().string());

  std::size_t stopped = 0;
  for (const std::uint32_t pid : processes.ids()) {
    if (pid == 0 || pid == own_pid) continue;
    const auto executable = processes.executable(pid);
    if (!executable) continue;
    const std::string path = executable->lexically_normal().string();
    if (path.size() <= prefix.size() || !path.starts_with(prefix)) continue;
    const std::string name = executable->filename().string();
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    if (processes.terminate(pid)) {
      ++stopped;
    } else if (warn) {
      warn("[updates] could not stop process " + std::to_string(pid) + " before installing");
    }
  }
  if (stopped > 0 && warn) {
    warn("[updates] stopped " + std::to_string(stopped) +
         " process(es) left in the install folder");
  }
  return stopped;
}

}  // namespace lq

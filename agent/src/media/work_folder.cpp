#include "media/work_folder.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>

#include "os/files.h"
#include "os/process.h"
#include "os_error.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

std::string error_text(const std::error_code& ec) {
  return os_error_text(ec.value());
}

}  // namespace

// --- working folder ----------------------------------------------------------------------------

namespace {

constexpr std::string_view kProcessFolderPrefix = "lumenquill-agent-";

// The process id in "<prefix><pid>" or "<prefix><pid>-<digits>"; none for any other name.
std::optional<std::uint32_t> folder_owner(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = name.substr(prefix.size());
  const auto end = rest.find('-');
  const std::string_view id = rest.substr(0, end);
  const std::string_view tail = end == std::string_view::npos ? "" : rest.substr(end + 1);
  const auto digits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(id) || id.size() > 10 || (end != std::string_view::npos && !digits(tail))) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::stoull(std::string(id)));
}

// What killed processes left in the temporary folder: their private folders, and the working
// folders that older versions made there directly.
void sweep_dead_work_folders(const fs::path& temp) {
  static constexpr std::string_view kOlderKinds[] = {
      "lumenquill-orient-", "lumenquill-contact-", "lumenquill-filmstrip-", "lumenquill-compare-"};
  os::DirectoryReader reader(temp);
  while (const auto name = reader.next()) {
    auto owner = folder_owner(*name, kProcessFolderPrefix);
    for (const std::string_view kind : kOlderKinds) {
      if (!owner && name->find('-', kind.size()) != std::string::npos) {
        owner = folder_owner(*name, kind);
      }
    }
    if (!owner || *owner == os::own_process_id() || os::process_exists(*owner)) continue;
    const os::FileFacts facts = reader.entry_facts(*name, os::Links::no_follow);
    if (!facts.ok() || !facts.directory) continue;
    std::error_code ignored;
    fs::remove_all(temp / *name, ignored);
  }
}

// The process's private temporary folder, made for the first working folder and removed with the
// last one, or at exit.
class ProcessTempFolder {
 public:
  ~ProcessTempFolder() {
    const std::lock_guard lock(mutex_);
    remove();
  }

  Result<fs::path> enter() {
    const std::lock_guard lock(mutex_);
    if (users_ == 0) {
      std::error_code ec;
      const fs::path temp = fs::temp_directory_path(ec);
      if (ec) return Failure{error_text(ec)};
      if (!swept_) sweep_dead_work_folders(temp);
      swept_ = true;
      fs::path folder =
          temp / (std::string(kProcessFolderPrefix) + std::to_string(os::own_process_id()));
      if (const int error = os::make_private_folder(folder)) return Failure{os_error_text(error)};
      path_ = std::move(folder);
    }
    ++users_;
    return path_;
  }

  void leave() {
    const std::lock_guard lock(mutex_);
    if (users_ > 0 && --users_ == 0) remove();
  }

 private:
  void remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    path_.clear();
  }

  std::mutex mutex_;
  std::size_t users_ = 0;
  bool swept_ = false;
  fs::path path_;
};

ProcessTempFolder& process_temp_folder() {
  static ProcessTempFolder folder;
  return folder;
}

}  // namespace

Result<WorkFolder> WorkFolder::create(std::string_view kind, std::uint64_t time) {
  auto parent = process_temp_folder().enter();
  if (!parent) return Failure{parent.error()};
  fs::path folder =
      parent.value() / ("lumenquill-" + std::string(kind) + "-" +
                        std::to_string(os::own_process_id()) + "-" + std::to_string(time));
  if (const int error = os::make_directory(folder, 0700)) {
    process_temp_folder().leave();
    return Failure{os_error_text(error)};
  }
  return WorkFolder(std::move(folder));
}

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  process_temp_folder().leave();
}

std::uint64_t now_unix_ns() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

}  // namespace lq::agent

// The working folder of one look-tool call, inside the process's own private temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "result.h"

namespace lq::agent {

// --- the working folder of one tool call ------------------------------------------------------

// "lumenquill-<kind>-<pid>-<time>", created alone (never reused) and removed with everything in it
// when the owner goes, after a failure too. Every working folder of the process lies in its one
// private folder "lumenquill-agent-<pid>" of the system's temporary folder, which goes with the
// last working folder or at exit; the first working folder of a process first removes those a
// killed process left (of ids no longer running).
class WorkFolder {
 public:
  static Result<WorkFolder> create(std::string_view kind, std::uint64_t time);
  WorkFolder(WorkFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  WorkFolder& operator=(WorkFolder&&) = delete;
  WorkFolder(const WorkFolder&) = delete;
  ~WorkFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

std::uint64_t now_unix_ns();

}  // namespace lq::agent

#include "assistant/tool_server_install.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "contract/data_folder.h"
#include "file_io.h"
#include "os/process.h"
#include "os_error.h"
#include "platform/atomic_write.h"
#include "wall_clock.h"

namespace lq::assistant {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kCompareChunk = 65'536;

std::mutex& install_lock() {
  static std::mutex lock;
  return lock;
}

bool is_regular(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The exact name first, then the other accepted names in name order.
std::optional<fs::path> shipped_tool_server(const fs::path& app_folder) {
  const fs::path exact = app_folder / kToolServerName;
  if (is_regular(exact)) return exact;
  const std::string prefix = std::string(kToolServerName) + "-";
  std::vector<fs::path> others;
  std::error_code error;
  for (fs::directory_iterator it(app_folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix)) others.push_back(it->path());
  }
  std::sort(others.begin(), others.end());
  for (const fs::path& candidate : others) {
    if (is_regular(candidate)) return candidate;
  }
  return std::nullopt;
}

// Compact JSON with the one member; fails for a folder whose name is not valid UTF-8.
Result<std::string> install_record_text(const fs::path& sidecar_dir) {
  try {
    return nlohmann::json{{"sidecarDir", sidecar_dir.string()}}.dump();
  } catch (const nlohmann::json::exception&) {
    return Failure{"The bundled server's folder name is not valid UTF-8"};
  }
}

Result<void> update_install_record(const fs::path& record, const std::string& text) {
  const FileRead current = read_whole_file(record, text.size() + 1);
  if (current.ok() && current.bytes == text) return {};
  try {
    write_file_atomically(record, text);
  } catch (const AtomicWriteError& error) {
    return Failure{os_error_text(error.code().value())};
  }
  return {};
}

void remove_old_copies(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().find(".old-") == std::string::npos) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

// Reads up to `wanted` bytes; false on a read error.
bool read_chunk(std::ifstream& in, char* buffer, std::size_t wanted, std::size_t& got) {
  in.read(buffer, static_cast<std::streamsize>(wanted));
  got = static_cast<std::size_t>(in.gcount());
  return !in.bad();
}

std::optional<std::streamoff> open_size(std::ifstream& in) {
  if (!in.is_open()) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in) return std::nullopt;
  return size;
}

// Equal sizes and equal bytes; any failure to open or read counts as a difference.
bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  const auto size = open_size(first);
  if (!size || size != open_size(second)) return false;
  std::vector<char> left(kCompareChunk);
  std::vector<char> right(kCompareChunk);
  for (std::streamoff remaining = *size; remaining > 0;) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::streamoff>(remaining, kCompareChunk));
    std::size_t got_left = 0;
    std::size_t got_right = 0;
    if (!read_chunk(first, left.data(), wanted, got_left) ||
        !read_chunk(second, right.data(), wanted, got_right))
      return false;
    if (got_left != wanted || got_right != wanted ||
        !std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(wanted),
                    right.begin()))
      return false;
    remaining -= static_cast<std::streamoff>(wanted);
  }
  // A file that grew while it was read differs.
  std::size_t extra = 0;
  return read_chunk(first, left.data(), 1, extra) && extra == 0 &&
         read_chunk(second, right.data(), 1, extra) && extra == 0;
}

Result<void> replace_copy(const fs::path& shipped, const fs::path& target) {
  const std::string stamp = std::to_string(now_unix_ms());
  const fs::path fresh = target.string() + ".new-" + stamp;
  const fs::path aside = target.string() + ".old-" + stamp;
  std::error_code error;
  fs::copy_file(shipped, fresh, fs::copy_options::overwrite_existing, error);
  if (error) return Failure{os_error_text(error.value())};
  const auto drop_fresh = [&] {
    std::error_code ignored;
    fs::remove(fresh, ignored);
  };
  if (fs::exists(fs::symlink_status(target, error))) {
    fs::rename(target, aside, error);
    if (error) {
      drop_fresh();
      return Failure{"Could not replace the MCP server copy: " + os_error_text(error.value())};
    }
  }
  fs::rename(fresh, target, error);
  if (error) {
    drop_fresh();
    return Failure{"Could not install the MCP server copy: " + os_error_text(error.value())};
  }
  return {};
}

Result<fs::path> install_copy(const fs::path& data_dir, const fs::path& shipped) {
  const fs::path folder = data_dir / kToolServerFolder;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Failure{os_error_text(error.value())};
  const fs::path target = folder / kToolServerName;
  if (!shipped.has_parent_path()) return Failure{"The bundled server has no folder"};
  const auto record = install_record_text(shipped.parent_path());
  if (!record) return Failure{record.error()};
  if (const auto written = update_install_record(folder / kInstallRecordFile, record.value());
      !written)
    return Failure{written.error()};
  remove_old_copies(folder);
  if (same_bytes(shipped, target)) return target;
  if (const auto replaced = replace_copy(shipped, target); !replaced)
    return Failure{replaced.error()};
  return target;
}

}  // namespace

Result<fs::path> install_tool_server(const std::optional<fs::path>& data_dir,
                                     const fs::path& app_executable, const InstallWarn& warn) {
  if (!app_executable.has_parent_path()) return Failure{"Could not locate Lumenquill"};
  const auto shipped = shipped_tool_server(app_executable.parent_path());
  if (!shipped) return Failure{"Agent sidecar is missing from this build"};
  if (!data_dir) return *shipped;
  const std::lock_guard guard(install_lock());
  auto installed = install_copy(*data_dir, *shipped);
  if (installed) return std::move(installed).value();
  if (warn) warn("[agent-install] using the bundled MCP server: " + installed.error());
  return *shipped;
}

Result<fs::path> install_tool_server(const std::optional<fs::path>& data_dir,
                                     const InstallWarn& warn) {
  std::error_code error;
  const fs::path executable = os::own_executable(error);
  if (error) return Failure{os_error_text(error.value())};
  return install_tool_server(data_dir, executable, warn);
}

}  // namespace lq::assistant

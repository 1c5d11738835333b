#include "workflow_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "builtin_workflows.h"
#include "file_io.h"
#include "json_reading.h"
#include "os_error.h"
#include "wall_clock.h"
#include "workflow_upgrade.h"

namespace lq::workflows {
namespace {

namespace fs = std::filesystem;

// Held from an operation's read to its last write. Released when the descriptor closes, also when
// the process dies, so a crashed tool server never leaves the store locked.
class StoreLock {
 public:
  static Result<StoreLock> acquire(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Failure{os_error_text(ec.value())};
    const fs::path path = folder / kWorkflowsLockFileName;
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
      // Where no lock file can be made, no temporary file can be made either: nothing can be
      // written there, so reading unlocked is safe.
      if (errno == EACCES || errno == EROFS) return StoreLock(std::move(fd));
      return Failure{os_error_text(errno)};
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return Failure{os_error_text(errno)};
    }
    return StoreLock(std::move(fd));
  }

 private:
  explicit StoreLock(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;
};

Result<Json> parse_file_text(std::string_view text) {
  const std::string prefix = "Could not read saved workflows: ";
  // The JSON reader would skip a byte-order mark; the file format has none.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return Failure{prefix + json_error_at("unexpected byte-order mark", 1, 1)};
  }
  bool too_deep = false;
  try {
    Json value = Json::parse(text, json_depth_limit(too_deep));
    if (too_deep) {
      return Failure{prefix + "arrays and objects nest deeper than " +
                     std::to_string(kMaxJsonDepth) + " levels"};
    }
    return value;
  } catch (const Json::parse_error& error) {
    return Failure{prefix + json_error_text(error)};
  }
}

// Replaces "workflows.json" whole with a checked document; the caller holds the store lock.
Problem write_workflows(const fs::path& folder, const Json& document) {
  if (Problem problem = parse_workflow_file(document)) return problem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return os_error_text(ec.value());

  const fs::path target = folder / kWorkflowsFileName;
  const fs::path temporary =
      folder / (std::string(kWorkflowsFileName) + "." + std::to_string(::getpid()) + "." +
                std::to_string(now_unix_ms()) + ".part");
  const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);

  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return os_error_text(errno);
  if (const int error = write_all(fd.get(), text)) return os_error_text(error);
  // On disk before the rename, so a power cut leaves the old file or the new one, never an empty.
  if (::fsync(fd.get()) != 0 || fd.close() != 0) return os_error_text(errno);

  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return "Could not save workflows: " + os_error_text(error);
  }
  return std::nullopt;
}

Result<Json> seed_workflows(const fs::path& folder) {
  Result<Json> builtins = builtin_workflows();
  if (!builtins) return builtins;
  Json document = std::move(builtins).value();
  const std::uint64_t now = now_unix_ms();
  const auto workflows = document.find("workflows");
  if (workflows == document.end() || !workflows->is_array()) {
    return Failure{"Default workflows are invalid"};
  }
  for (Json& workflow : *workflows) workflow["updatedAt"] = now;
  if (Problem problem = write_workflows(folder, document)) return Failure{*problem};
  return document;
}

// Loading while the caller holds the store lock.
Result<Json> load_locked(const fs::path& folder) {
  FileRead file = read_whole_file(folder / kWorkflowsFileName);
  Json document;
  if (file.missing()) {
    Result<Json> seeded = seed_workflows(folder);
    if (!seeded) return seeded;
    document = std::move(seeded).value();
  } else if (!file.ok()) {
    return Failure{os_error_text(file.error)};
  } else {
    Result<Json> parsed = parse_file_text(file.bytes);
    if (!parsed) return parsed;
    document = std::move(parsed).value();
  }
  if (Problem problem = parse_workflow_file(document)) return Failure{*problem};

  Result<Json> builtins = builtin_workflows();
  if (!builtins) return builtins;
  const Json& builtin_list = builtins.value().at("workflows");
  if (builtin_list.size() < 2) return Failure{"Default workflows are invalid"};

  if (upgrade_nonverbal_workflow(document, builtin_list[0], superseded_nonverbal_texts(),
                                 now_unix_ms())) {
    if (Problem problem = write_workflows(folder, document)) return Failure{*problem};
  }
  if (upgrade_talking_workflow(document, builtin_list[1], superseded_talking_texts(),
                               now_unix_ms())) {
    if (Problem problem = write_workflows(folder, document)) return Failure{*problem};
  }
  return document;
}

Json* workflow_list(Json& document) {
  const auto found = document.find("workflows");
  return found != document.end() && found->is_array() ? &*found : nullptr;
}

// The first entry that is an object with this string id.
Json::iterator find_by_id(Json& workflows, std::string_view id) {
  return std::find_if(workflows.begin(), workflows.end(), [id](const Json& workflow) {
    if (!workflow.is_object()) return false;
    const auto found = workflow.find("id");
    return found != workflow.end() && found->is_string() && *found == id;
  });
}

std::optional<std::uint64_t> stamp_of(const Json& workflow) {
  const auto found = workflow.find("updatedAt");
  if (found == workflow.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

}  // namespace

Result<Json> load_workflows(const fs::path& folder) {
  Result<StoreLock> lock = StoreLock::acquire(folder);
  if (!lock) return Failure{lock.error()};
  return load_locked(folder);
}

Result<Json> find_workflow(const fs::path& folder, std::string_view id) {
  Result<Json> loaded = load_workflows(folder);
  if (!loaded) return loaded;
  Json document = std::move(loaded).value();
  Json* workflows = workflow_list(document);
  if (!workflows) return Failure{"Workflow file has no workflows array"};
  const auto found = find_by_id(*workflows, id);
  if (found == workflows->end()) return Failure{"Unknown workflow " + std::string(id)};
  return std::move(*found);
}

Result<Json> store_workflow(const fs::path& folder, Json workflow,
                            std::optional<std::uint64_t> expected_updated_at) {
  if (Problem problem = validate_workflow(workflow)) return Failure{*problem};
  Result<StoreLock> lock = StoreLock::acquire(folder);
  if (!lock) return Failure{lock.error()};
  Result<Json> loaded = load_locked(folder);
  if (!loaded) return loaded;
  Json document = std::move(loaded).value();
  Json* workflows = workflow_list(document);
  if (!workflows) return Failure{"Workflow file has no workflows array"};

  const Json& id = workflow.at("id");
  const auto found = std::find_if(workflows->begin(), workflows->end(), [&id](const Json& entry) {
    return entry.is_object() && entry.contains("id") && entry.at("id") == id;
  });
  std::uint64_t floor = 1;
  if (found != workflows->end()) {
    const std::optional<std::uint64_t> current = stamp_of(*found);
    if (current != expected_updated_at) {
      return Failure{"Workflow changed since it was read. Reload before saving."};
    }
    // A checked document stamps every entry.
    floor = *current + 1;
  } else if (expected_updated_at) {
    return Failure{"Workflow no longer exists. Reload before saving."};
  }
  workflow["updatedAt"] = std::max(now_unix_ms(), floor);

  if (found != workflows->end()) {
    *found = workflow;
  } else {
    workflows->push_back(workflow);
  }
  if (Problem problem = write_workflows(folder, document)) return Failure{*problem};
  return workflow;
}

Problem remove_workflow(const fs::path& folder, std::string_view id,
                        std::uint64_t expected_updated_at) {
  Result<StoreLock> lock = StoreLock::acquire(folder);
  if (!lock) return lock.error();
  Result<Json> loaded = load_locked(folder);
  if (!loaded) return loaded.error();
  Json document = std::move(loaded).value();
  Json* workflows = workflow_list(document);
  if (!workflows) return "Workflow file has no workflows array";
  const auto found = find_by_id(*workflows, id);
  if (found == workflows->end()) return "Unknown workflow " + std::string(id);
  if (stamp_of(*found) != expected_updated_at) {
    return "Workflow changed since it was read. Reload before deleting.";
  }
  workflows->erase(found);
  return write_workflows(folder, document);
}

}  // namespace lq::workflows

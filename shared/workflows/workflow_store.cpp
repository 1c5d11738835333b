#include "workflow_store.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "builtin_workflows.h"
#include "file_io.h"
#include "json_reading.h"
#include "os/files.h"
#include "os_error.h"
#include "text/unicode_text.h"
#include "wall_clock.h"
#include "workflow_upgrade.h"

namespace lq::workflows {
namespace {

namespace fs = std::filesystem;

// A few dozen workflows of a few kilobytes each; far past what the editor lets anyone save.
constexpr std::size_t kMaxWorkflowsFileBytes = 16u << 20;

// Held from an operation's read to its last write. Released when the descriptor closes, also when
// the process dies, so a crashed tool server never leaves the store locked.
class StoreLock {
 public:
  static Result<StoreLock> acquire(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Failure{os_error_text(ec.value())};
    const os::OpenedDescriptor locked = os::lock_file(folder / kWorkflowsLockFileName);
    if (locked.fd < 0) {
      // Where no lock file can be made, no temporary file can be made either: nothing can be
      // written there, so reading unlocked is safe.
      if (locked.error == EACCES || locked.error == EROFS) return StoreLock(FileDescriptor(-1));
      return Failure{os_error_text(locked.error)};
    }
    return StoreLock(FileDescriptor(locked.fd));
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
  OutsideJson read = read_outside_json(text);
  if (read.too_deep) {
    return Failure{prefix + "arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) +
                   " levels"};
  }
  if (!read.value) return Failure{prefix + read.error};
  return std::move(*read.value);
}

// Replaces "workflows.json" whole with a checked document; the caller holds the store lock.
Problem write_workflows(const fs::path& folder, const Json& document) {
  if (Problem problem = parse_workflow_file(document)) return problem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return os_error_text(ec.value());

  const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
  const os::FileReplace replaced = os::replace_file(folder / kWorkflowsFileName, text);
  if (replaced.failed == os::FileReplace::Step::rename) {
    return "Could not save workflows: " + os_error_text(replaced.error);
  }
  if (!replaced.ok()) return os_error_text(replaced.error);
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
  FileRead file = os::read_regular_file(folder / kWorkflowsFileName, kMaxWorkflowsFileBytes);
  Json document;
  if (file.missing()) {
    Result<Json> seeded = seed_workflows(folder);
    if (!seeded) return seeded;
    document = std::move(seeded).value();
  } else if (file.failed == FileRead::Step::open || file.failed == FileRead::Step::read) {
    return Failure{os_error_text(file.error)};
  } else if (!file.ok()) {
    return Failure{"Could not read saved workflows: " + file_read_error_text(file)};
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
  if (found == workflows->end()) return Failure{"Unknown workflow " + echoed(id)};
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
  if (found == workflows->end()) return "Unknown workflow " + echoed(id);
  if (stamp_of(*found) != expected_updated_at) {
    return "Workflow changed since it was read. Reload before deleting.";
  }
  workflows->erase(found);
  return write_workflows(folder, document);
}

}  // namespace lq::workflows

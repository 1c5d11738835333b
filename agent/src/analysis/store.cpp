#include "analysis/store.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "analysis/notes.h"
#include "analysis/render.h"
#include "common/helpers.h"
#include "media/inspection.h"
#include "media/media.h"
#include "os/files.h"
#include "os/process.h"
#include "os_error.h"
#include "wall_clock.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLockFile = "analysis.lock";

std::optional<std::string> not_a_folder(const os::FileFacts& facts) {
  if (facts.directory) return std::nullopt;
  return std::string(facts.symlink ? kLinkedStoreFolder : kFileStoreFolder);
}

}  // namespace

fs::path analysis_store_path(const fs::path& folder) {
  return folder / kFootageStoreFolder / kAnalysisFile;
}

Result<fs::path> footage_store_folder(const fs::path& folder, std::string_view sub) {
  fs::path hidden = folder / kFootageStoreFolder;
  for (const fs::path& step : {hidden, sub.empty() ? hidden : hidden / sub}) {
    if (const int error = os::make_directory(step, 0777); error != 0 && error != EEXIST) {
      return Failure{os_error_text(error)};
    }
    const os::FileFacts facts = os::file_facts(step, os::Links::no_follow);
    if (!facts.ok()) return Failure{os_error_text(facts.error)};
    if (auto refusal = not_a_folder(facts)) return Failure{std::move(*refusal)};
  }
  return sub.empty() ? hidden : hidden / sub;
}

FileRead read_store_file(const fs::path& path, std::size_t max_bytes) {
  return os::read_regular_file(path, max_bytes, os::Links::no_follow);
}

Result<Json> read_analysis_store(const fs::path& folder) {
  const fs::path path = analysis_store_path(folder);
  FileRead file = read_store_file(path, kMaxAnalysisBytes);
  if (file.missing()) {
    return Json{
        {"clips", Json::object()}, {"sequences", Json::object()}, {"updatedAt", 0}, {"version", 1}};
  }
  if (file.failed == FileRead::Step::open || file.failed == FileRead::Step::read) {
    if (file.error == ENOTDIR) {
      const os::FileFacts hidden =
          os::file_facts(folder / kFootageStoreFolder, os::Links::no_follow);
      if (hidden.ok()) {
        if (auto refusal = not_a_folder(hidden)) return Failure{std::move(*refusal)};
      }
    }
    return Failure{os_error_text(file.error)};
  }
  if (!file.ok())
    return Failure{"Could not read " + path.string() + ": " + file_read_error_text(file)};
  auto value = parse_json_text(file.bytes);
  if (!value) return Failure{"Could not read " + path.string() + ": " + value.error()};
  const Json& analysis = value.value();
  const Json& version = json_member(analysis, "version");
  const bool version_one = version.is_number_integer() && version.get<std::int64_t>() == 1;
  if (!analysis.is_object() || !version_one || !json_member(analysis, "clips").is_object()) {
    return Failure{"Unsupported footage analysis file"};
  }
  return std::move(value).value();
}

Result<AnalysisWrite> write_analysis_store(const fs::path& folder, const Json& analysis) {
  const std::string text = analysis.dump(2, ' ', false, Json::error_handler_t::replace);
  if (text.size() > kMaxAnalysisBytes) return Failure{"Footage analysis is too large"};
  if (auto error = write_footage_store_file(folder, kAnalysisFile, text)) {
    return Failure{std::move(*error)};
  }
  AnalysisWrite written{analysis_store_path(folder), std::nullopt};
  if (auto error = write_footage_store_file(folder, kAnalysisReportFile,
                                            render_analysis_markdown(analysis))) {
    written.report_error = std::move(*error);
  }
  return written;
}

void note_report_failure(Json& reply, const AnalysisWrite& written) {
  if (!written.report_error) return;
  reply["reportError"] = "The analysis was saved, but its report " +
                         std::string(kAnalysisReportFile) +
                         " could not be written: " + *written.report_error;
}

std::optional<std::string> write_file_via_part(const fs::path& target, std::string_view bytes) {
  const os::FileReplace replaced = os::replace_file(target, bytes);
  if (!replaced.ok()) return os_error_text(replaced.error);
  return std::nullopt;
}

std::optional<std::string> write_footage_store_file(const fs::path& folder, std::string_view name,
                                                    std::string_view bytes) {
  const auto hidden = footage_store_folder(folder);
  if (!hidden) return hidden.error();
  return write_file_via_part(hidden.value() / name, bytes);
}

std::uint64_t analysis_stamp(const Json& analysis) {
  const Json& stored = json_member(analysis, "updatedAt");
  const std::uint64_t after = (is_unsigned_integer(stored) ? stored.get<std::uint64_t>() : 0) + 1;
  return std::max(now_unix_ms(), after);
}

Result<StoreLock> StoreLock::acquire(const fs::path& folder) {
  const auto hidden = footage_store_folder(folder);
  if (!hidden) return Failure{hidden.error()};
  const os::OpenedDescriptor locked = os::lock_file(hidden.value() / kLockFile);
  if (locked.fd < 0) return Failure{os_error_text(locked.error)};
  return StoreLock(FileDescriptor(locked.fd));
}

Result<LockedAnalysis> read_analysis_for_update(const fs::path& folder) {
  auto lock = StoreLock::acquire(folder);
  if (!lock) return Failure{lock.error()};
  auto read = read_analysis_store(folder);
  if (!read) return Failure{read.error()};
  return LockedAnalysis{std::move(lock).value(), std::move(read).value()};
}

}  // namespace lq::agent

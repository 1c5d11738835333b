#include "usage_stats/settings.h"

#include "contract/data_folder.h"
#include "os/files.h"
#include "usage_stats/usage_error.h"

namespace lq::usage {
namespace {

// Whether "projects" in the data folder lists at least one entry of any kind. A folder that cannot
// be named or listed counts as none; an error while reading the first entry counts as one.
bool has_projects(const UsageEnvironment& env) {
  std::filesystem::path folder;
  try {
    folder = env.data_dir() / kProjectsFolder;
  } catch (const std::exception&) {
    return false;
  }
  os::DirectoryReader entries(folder);
  if (entries.error() != 0) return false;
  return entries.next().has_value() || entries.error() != 0;
}

std::filesystem::path resolve_data_dir(const UsageEnvironment& env) {
  try {
    return env.data_dir();
  } catch (const std::exception& error) {
    throw UsageError(error.what());
  }
}

bool stored_bool(const KvStore& settings, const std::string& key, bool otherwise) {
  const auto value = settings.get(key);
  return value && value->is_boolean() ? value->get<bool>() : otherwise;
}

std::string stored_text(const KvStore& settings, const std::string& key, const char* otherwise) {
  const auto value = settings.get(key);
  return value && value->is_string() ? value->get<std::string>() : otherwise;
}

}  // namespace

FirstLaunchRecord read_first_launch(const KvStore& settings) {
  FirstLaunchRecord record{
      .origin = stored_text(settings, "installationOrigin", "existing"),
      .first_version = stored_text(settings, "installationFirstVersion", "unknown")};
  // 0 is what a clock before 1970 recorded: taking it as recorded would make the installation
  // identity refuse every checkpoint for good, so it is recorded again instead.
  // A signed integer can hold the same whole number when the value was set in memory, not read.
  const auto stored = settings.get("firstLaunchMs");
  if (stored && stored->is_number_integer() &&
      (stored->is_number_unsigned() || stored->get<std::int64_t>() > 0) &&
      stored->get<std::uint64_t>() != 0) {
    record.first_launch_ms = stored->get<std::uint64_t>();
  }
  return record;
}

nlohmann::json usage_stats_settings(const UsageEnvironment& env) {
  const auto folder = resolve_data_dir(env);
  std::error_code ec;
  const bool file_existed = std::filesystem::symlink_status(folder / kSettingsFile, ec).type() !=
                            std::filesystem::file_type::not_found;
  const auto settings = open_usage_settings(env);
  const bool stored_off = !stored_bool(*settings, "enabled", true);

  std::uint64_t first_launch_ms = 0;
  if (const auto recorded = read_first_launch(*settings).first_launch_ms) {
    first_launch_ms = *recorded;
  } else if (usage_stats_suppressed(env.arguments)) {
    first_launch_ms = usage_now_ms();
  } else {
    first_launch_ms = usage_now_ms();
    const bool existing = has_projects(env);
    const char* origin = existing ? "existing" : (file_existed || stored_off) ? "unknown" : "new";
    settings->set("firstLaunchMs", first_launch_ms);
    settings->set("installedBeforeStats", existing);
    settings->set("installationOrigin", origin);
    settings->set("installationFirstVersion", env.version);
    try {
      settings->save();
    } catch (const StoreError& error) {
      throw UsageError(error.what());
    }
  }
  return {{"enabled", stored_bool(*settings, "enabled", true)},
          {"firstLaunchMs", first_launch_ms},
          {"installedBeforeStats", stored_bool(*settings, "installedBeforeStats", false)}};
}

}  // namespace lq::usage

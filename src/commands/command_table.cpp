#include "commands/command_table.h"

#include <memory>
#include <string>
#include <vector>

#include "commands/capture_source_commands.h"
#include "commands/service_key_commands.h"
#include "contract/data_folder.h"
#include "contract/project_id.h"
#include "fonts/custom_fonts.h"
#include "os/files.h"
#include "packages/package_discard.h"
#include "packages/package_estimate.h"
#include "packages/package_export.h"
#include "packages/package_fonts.h"
#include "packages/package_import.h"
#include "packages/package_jobs.h"
#include "platform/app_paths.h"
#include "platform/atomic_write.h"
#include "platform/child_priority.h"
#include "platform/path_error.h"
#include "platform/system_facts.h"
#include "usage_stats/checkpoint.h"
#include "usage_stats/delivery/delivery.h"
#include "usage_stats/delivery/session_tracking.h"
#include "usage_stats/device_facts/device_facts.h"
#include "usage_stats/settings.h"

namespace lq {
namespace {

constexpr std::string_view kMacFilePanelOnly =
    "The macOS file panel is available only in the macOS app.";

// Preview, rendering and export.
void register_render_commands(CommandRouter& router) {
  router.add({.name = "render_logical_cores", .arm = Arm::kSync, .body = [](const Args&) -> Json {
                return platform::available_logical_cores();
              }});
  router.add({.name = "lower_render_priority", .arm = Arm::kSync, .body = [](const Args& args) {
                throw_if(lower_child_priority(args.required<std::uint32_t>("pid")));
                return Json(nullptr);
              }});
}

// The file access of a sandboxed macOS build. Here the commands take their arguments (so a
// malformed call is refused as for any command) and do nothing, or refuse the panels.
void register_macos_file_access_commands(CommandRouter& router) {
  for (const char* name : {"macos_file_access_remember_drop", "macos_file_access_activate"}) {
    router.add({.name = name, .arm = Arm::kSync, .body = [](const Args& args) {
                  args.required<std::vector<std::string>>("paths");
                  return Json(nullptr);
                }});
  }
  router.add({.name = "macos_file_access_pick_save",
              .arm = Arm::kSync,
              .body = [](const Args& args) -> Json {
                args.optional<std::string>("defaultPath");
                args.optional<std::vector<std::string>>("extensions");
                throw CommandError{std::string(kMacFilePanelOnly)};
              }});
  router.add({.name = "macos_file_access_pick_open",
              .arm = Arm::kSync,
              .body = [](const Args& args) -> Json {
                args.required<bool>("multiple");
                args.required<bool>("directories");
                args.optional<std::string>("defaultPath");
                args.optional<std::vector<std::string>>("extensions");
                throw CommandError{std::string(kMacFilePanelOnly)};
              }});
}

// The folder `resolve` names, or its failure as the command's error.
std::filesystem::path folder_or_fail(const std::function<std::filesystem::path()>& resolve) {
  try {
    return resolve();
  } catch (const std::exception& error) {
    throw CommandError{error.what()};
  }
}

std::filesystem::path data_folder() {
  return folder_or_fail(app_data_dir);
}

// The transfer's messages go to the page's channel, when it gave one.
ProgressSend progress_send(std::shared_ptr<Channel> channel) {
  if (!channel) return nullptr;
  return [channel = std::move(channel)](Json message) { channel->send(std::move(message)); };
}

// Runs one package transfer under the job named by "id", with the "progress" channel; the job
// ends with the transfer, whatever its outcome.
template <typename Transfer>
Json run_package_job(PackageJobs& jobs, const Args& args, Transfer transfer) {
  const auto id = args.required<std::string>("id");
  auto progress = progress_send(args.channel("progress"));
  const CancelFlag canceled = value_or_throw(jobs.find(id));
  struct RemoveJob {
    PackageJobs& jobs;
    const std::string& id;
    ~RemoveJob() { jobs.remove(id); }
  } remove{jobs, id};
  return transfer(*canceled, std::move(progress));
}

// Project packages: transfers are jobs the page begins, passes with a progress channel, and may
// cancel; the estimate and the discard are plain calls.
void register_package_commands(CommandRouter& router) {
  auto jobs = std::make_shared<PackageJobs>();
  router.add({.name = "project_package_begin", .arm = Arm::kSync, .body = [jobs](const Args&) {
                return Json(value_or_throw(jobs->begin()));
              }});
  router.add(
      {.name = "project_package_cancel", .arm = Arm::kSync, .body = [jobs](const Args& args) {
         jobs->cancel(args.required<std::string>("id"));
         return Json(nullptr);
       }});
  router.add(
      {.name = "project_package_export", .arm = Arm::kAsync, .body = [jobs](const Args& args) {
         const PackageExportRequest request{
             .target = args.required<std::string>("target"),
             .kind = args.required<std::string>("kind"),
             .project_json = args.required<std::string>("projectJson"),
             .assets = args.required<std::vector<PackageAsset>>("assets"),
             .font_ids = args.required<std::vector<std::string>>("fontIds"),
             .protected_paths = args.required<std::vector<std::string>>("protectedPaths"),
             .no_overwrite = args.optional<bool>("noOverwrite").value_or(false)};
         return run_package_job(*jobs, args,
                                [&](const std::atomic<bool>& canceled, ProgressSend progress) {
                                  throw_if(pack_package(request, custom_fonts_dir(data_folder()),
                                                        canceled, std::move(progress)));
                                  return Json(nullptr);
                                });
       }});
  router.add(
      {.name = "project_package_import", .arm = Arm::kAsync, .body = [jobs](const Args& args) {
         const auto path = args.required<std::string>("path");
         return run_package_job(
             *jobs, args, [&](const std::atomic<bool>& canceled, ProgressSend progress) {
               return Json(value_or_throw(unpack_package(path, import_root(data_folder()), canceled,
                                                         std::move(progress))));
             });
       }});
  router.add(
      {.name = "project_package_restore_fonts", .arm = Arm::kAsync, .body = [](const Args& args) {
         const auto labels = args.required<std::map<std::string, std::string>>("labels");
         const auto data = data_folder();
         throw_if(restore_package_fonts(args.required<std::string>("directory"), labels,
                                        import_root(data), custom_fonts_dir(data)));
         return Json(nullptr);
       }});
  router.add(
      {.name = "project_package_estimate", .arm = Arm::kAsync, .body = [](const Args& args) {
         return Json(value_or_throw(estimate_package(
             args.required<std::vector<PackageAsset>>("assets"),
             args.required<std::vector<std::string>>("fontIds"), custom_fonts_dir(data_folder()))));
       }});
  router.add({.name = "project_package_discard", .arm = Arm::kAsync, .body = [](const Args& args) {
                throw_if(discard_import_folder(args.required<std::string>("directory"),
                                               import_root(data_folder())));
                return Json(nullptr);
              }});
}

// The bytes of a font cross as an array of numbers 0 to 255.
std::string font_bytes_argument(const Args& args) {
  const Json data = args.required<Json>("data");
  if (!data.is_array())
    args.invalid("data", std::string("expected an array of bytes, but is ") + data.type_name());
  std::string bytes;
  bytes.reserve(data.size());
  for (const Json& value : data) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > 255) {
      args.invalid("data", "expected a byte, but is " + value.dump());
    }
    bytes.push_back(static_cast<char>(value.get<std::int64_t>()));
  }
  return bytes;
}

void register_custom_font_commands(CommandRouter& router) {
  router.add({.name = "custom_fonts_list", .arm = Arm::kAsync, .body = [](const Args&) {
                return Json(value_or_throw(scan_custom_fonts(custom_fonts_dir(data_folder()))));
              }});
  router.add({.name = "custom_fonts_read", .arm = Arm::kAsync, .body = [](const Args& args) {
                const std::string bytes = value_or_throw(read_custom_font(
                    custom_fonts_dir(data_folder()), args.required<std::string>("id")));
                Json array = Json::array();
                for (const char byte : bytes) array.push_back(static_cast<unsigned char>(byte));
                return array;
              }});
  router.add({.name = "custom_fonts_import", .arm = Arm::kAsync, .body = [](const Args& args) {
                const auto name = args.required<std::string>("name");
                const std::string bytes = font_bytes_argument(args);
                return Json(value_or_throw(
                    store_custom_font(custom_fonts_dir(data_folder()), name, bytes)));
              }});
}

}  // namespace

// Usage statistics. Switching off waits for the cross-process usage lock, so it runs on the
// blocking pool like the other usage file work rather than holding the thread of every page call.
void register_usage_commands(CommandRouter& router, const usage::UsageEnvironment& env) {
  router.add({.name = "usage_stats_settings", .arm = Arm::kSync, .body = [env](const Args&) {
                return usage::usage_stats_settings(env);
              }});
  router.add({.name = "usage_stats_set_enabled",
              .arm = Arm::kInOrder,
              .body = [env](const Args& args) -> Json {
                usage::usage_stats_set_enabled(env, args.required<bool>("enabled"));
                return nullptr;
              }});
  router.add({.name = "usage_stats_device", .arm = Arm::kSync, .body = [](const Args&) {
                return usage::usage_stats_device();
              }});
}

void register_usage_session_commands(CommandRouter& router, const usage::UsageEnvironment& env,
                                     usage::UsageSessionWork work) {
  router.add({.name = "usage_stats_begin", .arm = Arm::kAsync, .body = [env, work](const Args&) {
                return usage::answer_usage_begin(env, work);
              }});
  router.add(
      {.name = "usage_stats_checkpoint", .arm = Arm::kAsync, .body = [env, work](const Args& args) {
         return usage::answer_usage_checkpoint(env, work, args);
       }});
  router.add({.name = "usage_stats_retry", .arm = Arm::kAsync, .body = [env, work](const Args&) {
                return usage::answer_usage_retry(env, work);
              }});
}

namespace {

// "<modification time in ms>:<size in bytes>" of a file, as the pages' project store compares
// them; empty when the file cannot be examined.
std::string file_revision(const std::filesystem::path& file) {
  const os::FileFacts facts = os::file_facts(file);
  if (!facts.ok()) return {};
  const std::int64_t modified =
      facts.modified.seconds * 1000 + facts.modified.nanoseconds / 1000000;
  return std::to_string(modified) + ":" + std::to_string(facts.size);
}

// Replaces one file of the projects folder whole. A unique temporary name: a save of the page
// may be writing "<name>.part" piece by piece at the same time.
void replace_project_file(const std::filesystem::path& file, const std::string& text) {
  try {
    write_file_atomically(file, text, TemporaryFile::unique_name);
  } catch (const AtomicWriteError& error) {
    throw CommandError{unique_name_error_text(error)};
  }
}

// The write of the open project as its page goes away: one call, answered only if the page is
// still there, so it runs at once on the main thread and always before anything the next
// document asks. The file as another program left it (its revision is no longer the one the page
// knew) is not written over.
Json save_project_on_leave(const Args& args, const std::filesystem::path& projects) {
  const auto id = args.required<std::string>("id");
  if (!is_safe_project_id(id)) args.invalid("id", "not a safe project id");
  const auto text = args.required<std::string>("text");
  const auto known = args.optional<std::string>("revision");
  const auto history = args.optional<std::string>("history");
  const auto file = projects / (id + std::string(kProjectFileSuffix));
  if (known) {
    const std::string now = file_revision(file);
    if (!now.empty() && now != *known) {
      throw CommandError{"Another program changed this project while it was open."};
    }
  }
  replace_project_file(file, text);
  // The undo history names the text just written, so it goes after it.
  if (history) replace_project_file(projects / (id + ".history"), *history);
  const std::string revision = file_revision(file);
  return revision.empty() ? Json(nullptr) : Json(revision);
}

// The last step of a page's save of a project file or a side file: "<name>.part", written
// whole through the file system, renamed over "<name>". It runs on the main thread, as the write on
// leave does, so the two land in the order the page asked for them: a rename on the blocking pool
// could wait there behind slow work and put an older text over the one written as the page left.
Json commit_project_part(const Args& args, const std::filesystem::path& projects) {
  const auto id = args.required<std::string>("id");
  if (!is_safe_project_id(id)) args.invalid("id", "not a safe project id");
  const auto suffix = args.required<std::string>("suffix");
  if (suffix != kProjectFileSuffix && suffix != ".history" && suffix != ".ai-history") {
    args.invalid("suffix", "not a file of a project");
  }
  const auto target = projects / (id + suffix);
  const auto part = projects / (id + suffix + ".part");
  if (const int error = os::rename_file(part, target)) {
    throw CommandError{path_error_text("rename to " + target.string(), part.string(), error)};
  }
  return nullptr;
}

}  // namespace

// The project list of the projects home: a scan of the projects folder on the blocking pool; and
// the writes of the open project's page that must land in the order it sent them.
void register_project_commands(CommandRouter& router,
                               std::function<std::filesystem::path()> data_dir, MetadataWarn warn) {
  router.add(
      {.name = "project_save_on_leave", .arm = Arm::kSync, .body = [data_dir](const Args& args) {
         return save_project_on_leave(args, folder_or_fail(data_dir) / kProjectsFolder);
       }});
  router.add(
      {.name = "project_commit_part", .arm = Arm::kSync, .body = [data_dir](const Args& args) {
         return commit_project_part(args, folder_or_fail(data_dir) / kProjectsFolder);
       }});
  router.add({.name = "project_list_metadata",
              .arm = Arm::kAsync,
              .body = [data_dir = std::move(data_dir), warn = std::move(warn)](const Args&) {
                const auto entries =
                    value_or_throw(scan_projects_folder(folder_or_fail(data_dir) / kProjectsFolder,
                                                        platform::available_logical_cores(), warn));
                Json list = Json::array();
                for (const auto& entry : entries) list.push_back(to_json(entry));
                return list;
              }});
}

usage::UsageSessionWork usage_session_work(std::function<bool()> stopping) {
  return {.begin = [](const usage::UsageEnvironment& env) { usage::begin_usage_session(env); },
          .checkpoint =
              [](const usage::UsageEnvironment& env, usage::Snapshot snapshot, bool finished) {
                usage::record_checkpoint(env, std::move(snapshot), finished);
              },
          .retry =
              [stopping = std::move(stopping)](const usage::UsageEnvironment& env) {
                usage::deliver_usage_uploads(env, stopping, usage::usage_stats_ca_file());
              }};
}

// Updates. The download runs on the blocking pool; the install and the preparation are
// synchronous and only the main window may call them.
void register_update_commands(CommandRouter& router, std::shared_ptr<const UpdateEnvironment> env) {
  router.add({.name = "update_download", .arm = Arm::kAsync, .body = [env](const Args& args) {
                return answer_update_download(*env, args);
              }});
  router.add({.name = "update_install",
              .arm = Arm::kSync,
              .main_window_only_error = "Only the main window can install an update",
              .body = [env](const Args& args) { return answer_update_install(*env, args); }});
  router.add({.name = "stop_install_folder_processes",
              .arm = Arm::kSync,
              .main_window_only_error = "Only the main window can prepare an update",
              .body = [env](const Args&) {
                env->stop_install_folder_processes();
                return Json(nullptr);
              }});
  router.add({.name = "update_background_work_running",
              .arm = Arm::kSync,
              .body = [env](const Args&) -> Json { return update_background_work_running(*env); }});
}

void register_recording_status_command(CommandRouter& router,
                                       std::shared_ptr<const std::atomic<bool>> recording_active) {
  router.add(
      {.name = "recording_status",
       .arm = Arm::kSync,
       .body = [recording_active](const Args&) -> Json { return recording_active->load(); }});
}

void register_shell_commands(CommandRouter& router) {
  register_render_commands(router);
  register_macos_file_access_commands(router);
  register_package_commands(router);
  register_custom_font_commands(router);
  register_service_key_commands(router);
  register_capture_source_commands(router);
}

}  // namespace lq

// The core commands the pages call, in one table. Each area of the application registers its rows
// here, in its own register_* section of command_table.cpp, so that every served name, its arm and
// its argument keys can be read in one place. The shell calls register_shell_commands once at
// start-up, before the first page loads.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "commands/command_dispatch.h"
#include "commands/update_commands.h"
#include "commands/usage_commands.h"
#include "projects/project_metadata.h"
#include "usage_stats/enabling.h"
#include "usage_stats/switches.h"

namespace lq {

void register_shell_commands(CommandRouter& router);

// The usage-statistics commands the core answers itself: settings and the user's switch.
void register_usage_commands(CommandRouter& router, const usage::UsageEnvironment& env);

// The three usage-session commands, around the work of the session and delivery side.
void register_usage_session_commands(CommandRouter& router, const usage::UsageEnvironment& env,
                                     usage::UsageSessionWork work);
// Their work: session begin, checkpoint and delivery; a delivery gives up once `stopping` is true.
usage::UsageSessionWork usage_session_work(std::function<bool()> stopping);

// "project_list_metadata": the summaries of the projects in "<data_dir()>/projects"; skipped files
// are reported to `warn`. "project_save_on_leave" {id, text, revision?, history?}: writes the
// project file and then its undo history whole, at once on the calling thread, unless the file's
// revision ("<mtime ms>:<size>") is no longer `revision`; answers the new revision.
// "project_commit_part" {id, suffix (".json", ".history" or ".ai-history")}: renames
// "<id><suffix>.part" over
// "<id><suffix>" at once on the calling thread, so it lands in order with a write on leave.
void register_project_commands(CommandRouter& router,
                               std::function<std::filesystem::path()> data_dir, MetadataWarn warn);

// The update cycle: download, install, stopping the install folder's programs and the background
// work check. `env` is shared with the commands' bodies for the life of the router.
void register_update_commands(CommandRouter& router, std::shared_ptr<const UpdateEnvironment> env);

// "recording_status": whether a recording take runs, as the recorder's `recording_active` flag
// says; the page-side updater reads it before it lets an update install.
void register_recording_status_command(CommandRouter& router,
                                       std::shared_ptr<const std::atomic<bool>> recording_active);

}  // namespace lq

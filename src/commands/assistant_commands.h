// The assistant link's commands: "agent_mcp_path" (installs or refreshes the tool server and gives
// the path AI clients start), "agent_mcp_check" (the same, then the self-check of that tool server)
// "agent_mcp_sessions" (the connected AI clients from their leases), "agent_session_live" (whether
// the tool server of a lease still runs), "agent_app_process" (this process's identity for the
// presence records, or null) and "agent_bridge_folder" (the bridge folder, this user's only). All run on the blocking pool.
#pragma once

#include <filesystem>
#include <functional>

#include "assistant/tool_server_install.h"
#include "commands/command_dispatch.h"

namespace lq {

// `data_dir` resolves the application data folder and throws std::exception when it cannot;
// install warnings go to `warn`.
void register_assistant_commands(CommandRouter& router,
                                 std::function<std::filesystem::path()> data_dir,
                                 assistant::InstallWarn warn);

}  // namespace lq

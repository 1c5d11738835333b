#include "commands/assistant_commands.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "assistant/agent_sessions.h"
#include "assistant/tool_server_check.h"
#include "contract/data_folder.h"
#include "os/files.h"
#include "os/process.h"
#include "os_error.h"
#include "text/unicode_text.h"

namespace lq {
namespace {

// The install goes on without a data folder: the shipped tool server is the answer then.
std::optional<std::filesystem::path> data_folder_if_any(
    const std::function<std::filesystem::path()>& data_dir) {
  try {
    return data_dir();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// `name` under the data folder; a data folder that cannot be found fails the command with its
// reason.
std::filesystem::path data_subfolder(const std::function<std::filesystem::path()>& data_dir,
                                     std::string_view name) {
  try {
    return data_dir() / name;
  } catch (const std::exception& error) {
    throw CommandError{error.what()};
  }
}

}  // namespace

void register_assistant_commands(CommandRouter& router,
                                 std::function<std::filesystem::path()> data_dir,
                                 assistant::InstallWarn warn) {
  const auto install = [data_dir, warn] {
    return value_or_throw(assistant::install_tool_server(data_folder_if_any(data_dir), warn));
  };
  router.add({.name = "agent_mcp_path", .arm = Arm::kAsync, .body = [install](const Args&) {
                return Json(lossy_utf8(install().string()));
              }});
  router.add({.name = "agent_mcp_check", .arm = Arm::kAsync, .body = [install](const Args&) {
                throw_if(assistant::check_tool_server(install()));
                return Json(nullptr);
              }});
  router.add({.name = "agent_mcp_sessions", .arm = Arm::kAsync, .body = [data_dir](const Args&) {
                const std::filesystem::path folder = data_subfolder(data_dir, kSessionsFolder);
                Json list = Json::array();
                for (const auto& session : value_or_throw(assistant::read_agent_sessions(folder)))
                  list.push_back(assistant::to_json(session));
                return list;
              }});
  // Whether the tool server that sent a bridge request still runs and waits for it.
  router.add(
      {.name = "agent_session_live", .arm = Arm::kAsync, .body = [data_dir](const Args& args) {
         const auto lease = args.required<std::string>("lease");
         const std::filesystem::path folder = data_subfolder(data_dir, kSessionsFolder);
         return Json(assistant::session_is_live(folder, lease, std::chrono::system_clock::now()));
       }});
  // Who this process is, for the presence records: a tool server waiting on a request can then
  // tell at once that the application it went to has ended, and not wait for the record to age.
  router.add({.name = "agent_app_process", .arm = Arm::kAsync, .body = [](const Args&) {
                const auto own = os::process_identity(os::own_process_id());
                if (!own) return Json(nullptr);
                return Json{{kPresenceProcessId, own->id},
                            {kPresenceProcessStart, own->start},
                            {kPresenceProcessSpace, own->id_space}};
              }});
  // The bridge folder the pages read requests from and write results and presence into, made
  // for this user only as the tool server makes it. Another user's folder is refused: a request
  // found there could have been put there by them, and a result written there is theirs to read.
  router.add({.name = "agent_bridge_folder", .arm = Arm::kAsync, .body = [data_dir](const Args&) {
                const std::filesystem::path folder = data_subfolder(data_dir, kBridgeFolder);
                if (const int error = os::make_private_folder(folder); error == EPERM) {
                  throw CommandError{"The bridge folder " + lossy_utf8(folder.string()) +
                                     " belongs to another user, so Lumenquill will not use it."};
                } else if (error != 0) {
                  throw CommandError{os_error_text(error)};
                }
                return Json(lossy_utf8(folder.string()));
              }});
}

}  // namespace lq

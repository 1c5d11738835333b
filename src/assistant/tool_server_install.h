// The tool server that AI clients start: the application ships `lumenquill_agent` beside its own
// executable as "lumenquill-agent" and keeps a byte-identical copy in "mcp" of the data folder,
// with the install record "install.json" beside it naming the folder of the shipped programs (the
// copy reads it to find ffmpeg, ffprobe and the speech worker). The copy is refreshed only when its
// bytes differ, and is never written in place: a new copy is moved over it, the old one moved
// aside first so that a client still running it keeps its file.
//
// Runs within one process are serialised: the start-up thread and the pages' path and check
// commands overlap, and two interleaved runs could move each other's fresh copy aside.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace lq::assistant {

inline constexpr std::string_view kToolServerName = "lumenquill-agent";

using InstallWarn = std::function<void(const std::string&)>;

// The path AI clients must start: the installed copy, or the shipped tool server itself when no
// data folder was given or the install failed (the failure then goes to `warn` as
// "[agent-install] using the bundled MCP server: <reason>"). Fails only when the shipped tool
// server cannot be found beside `app_executable`.
Result<std::filesystem::path> install_tool_server(
    const std::optional<std::filesystem::path>& data_dir,
    const std::filesystem::path& app_executable, const InstallWarn& warn);

// The same for the running program, whose executable the system names (its error text when it
// does not).
Result<std::filesystem::path> install_tool_server(
    const std::optional<std::filesystem::path>& data_dir, const InstallWarn& warn);

}  // namespace lq::assistant

// The self-check of the installed tool server: started as a child, it is spoken to as a minimal
// MCP client ("lumenquill-check", the one client name for which the tool server writes no session
// lease) with four requests at once (initialize, ping, tools/list and a call of list_projects); its
// input is then closed and it has 5 seconds to answer and exit with code 0. Only what the answers
// contain counts, not their order; every line it prints must be JSON.
#pragma once

#include <filesystem>
#include <string_view>

#include "result.h"

namespace lq::assistant {

// Nothing, or the sentence naming the first thing that went wrong.
Result<void> check_tool_server(const std::filesystem::path& tool_server);

// The checks of the collected output alone: each line one JSON value, then the four answers by id.
Result<void> check_mcp_output(std::string_view output);

}  // namespace lq::assistant

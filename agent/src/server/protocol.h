// The Model Context Protocol methods of the tool server: one request in, an optional reply out:
// "initialize", "ping", "tools/list", "tools/call", "prompts/list" and "prompts/get". A message
// that is not an object with an "id" (a notification) gets no reply; an unknown method gets the
// JSON-RPC error -32601. It keeps no state between calls; the session lease is the main loop's
// business.
#pragma once

#include <optional>
#include <string_view>

#include "common/json_text.h"

namespace lq::agent {

inline constexpr std::string_view kProtocolVersion = "2025-06-18";
inline constexpr std::string_view kServerName = "lumenquill-agent";
inline constexpr std::string_view kServerVersion = "1.9.0";

// The instructions sent with the initialize answer, exactly as stored (it ends with a line feed).
extern const std::string_view kInstructions;

std::optional<Json> handle_request(const Json& request);

// The written result of a "tools/list" request that carries an id, or none for any other message.
// The catalog is constant, so it is written once; every reply carries the same bytes without the
// list being built and written again for each request.
std::optional<std::string_view> written_result(const Json& request);

// JSON-RPC's code for a message that is JSON but no request this server can read.
inline constexpr int kInvalidRequest = -32600;

// The JSON-RPC success reply {"id", "jsonrpc": "2.0", "result"}.
Json rpc_result(const Json& id, Json result);

}  // namespace lq::agent

// Forwarding a tool call to the running application: a forwarded tool copies the argument keys its
// schema lists (only those present, values unchanged, null included) into its command, sends it
// over the editor bridge with the record's deadline and shapes the reply's "data" and "message"
// into its result. Also the helpers of the tools that build their commands themselves. Main thread
// only; no state of its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/json_text.h"
#include "result.h"
#include "tools/catalog.h"

namespace lq::agent {

// The call of a forwarded record (any route but handler and connection): the tool result, or the
// sentence of a failed call ("Missing projectId" for a project's tool without one, nothing sent).
Result<Json> forward_tool_call(const ToolRecord& tool, const Json& arguments);

// {"command": "timeline_edit", "edit": edit} for the project of "projectId"; the tool result
// holds the reply's data (an object) with the reply's "message", null when it has none.
Result<Json> send_edit_command(const Json& arguments, const Json& edit,
                               std::uint64_t deadline_seconds);

// One timeline edit for a project, waited for 20 seconds: the editor's whole result object.
Result<Json> send_timeline_edit(std::string_view project_id, Json edit);

// After opening or creating a project: waits up to 20 seconds for the editor to show the
// answer's string "projectId" and reports it as "editorReady" (with a "note" when not ready, which
// says so when the application closed meanwhile). An answer without one is returned as it is.
// Never fails.
Json wait_for_editor_ready(Json answer);

// A reply's "data" ({} when missing or null) with the reply's "message" set in it: only a non-null
// one, or always (null when it has none) with `keep_null_message`. Data that is not an object
// stays whole under "data" beside the message; without a message it is the answer unchanged.
Json reply_with_message(const Json& reply, bool keep_null_message);

}  // namespace lq::agent

// The entry of every "tools/call" and the tools that only forward a command to the running
// application. The dispatcher asks its own groups (editor tools, workspace control, application
// control) and then the tool families in their fixed order, and stops at the first that does not
// decline; a name no one claims is refused.
//
// Forwarding: a tool copies a fixed list of argument keys (only those present, values unchanged,
// null included) into its command, sends it over the editor bridge with a fixed deadline, and
// shapes the reply's "data" and "message" into its result. Main thread only; no state of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/json_text.h"
#include "result.h"
#include "tools/tool_outcome.h"

namespace lq::agent {

using KeyList = std::span<const std::string_view>;

// The tool result, or the sentence of a failed call ("Unknown tool <name>" when no family knows
// the name). Names are compared byte for byte.
Result<Json> call_timeline_tool(std::string_view name, const Json& arguments);

// The listed keys that `arguments` holds, each with a copy of its value (an object; empty when
// `arguments` is not an object).
Json copy_allowed_arguments(const Json& arguments, KeyList keys);

// {"action": action} with the allowed arguments written over it.
Json build_timeline_edit(const Json& arguments, std::string_view action, KeyList keys);

// {"command": name} plus the allowed arguments, sent application-wide; the reply's "data" when it
// is an object (else {}) with the reply's non-null "message" set in it.
Result<Json> send_app_command(const Json& arguments, std::string_view name, KeyList keys,
                              std::uint64_t deadline_seconds);

// The same command sent to the editor of the string argument "projectId" ("Missing projectId"
// otherwise, nothing sent); the shaped answer as a tool result.
Result<Json> send_project_command(const Json& arguments, std::string_view name, KeyList keys,
                                  std::uint64_t deadline_seconds);

// {"command": "timeline_edit", "edit": edit} for the project of "projectId"; the tool result
// holds the reply's data (an object) with the reply's "message", null when it has none.
Result<Json> send_edit_command(const Json& arguments, const Json& edit,
                               std::uint64_t deadline_seconds);

// One timeline edit for a project, waited for 20 seconds: the editor's whole result object.
Result<Json> send_timeline_edit(std::string_view project_id, Json edit);

// After opening or creating a project: waits up to 20 seconds for the editor to show the
// answer's string "projectId" and reports it as "editorReady" (with a "note" when not ready). An
// answer without one is returned as it is. Never fails.
Json wait_for_editor_ready(Json answer);

// A reply's "data" ({} when missing or null) with the reply's "message" set in it: only a non-null
// one, or always (null when it has none) with `keep_null_message`. Data that is not an object
// stays whole under "data" beside the message; without a message it is the answer unchanged.
Json reply_with_message(const Json& reply, bool keep_null_message);

// The application-wide tools of project folders, settings, updates, the window, the recorders,
// the local model, project packages and voiceover.
ToolOutcome call_app_control_tool(std::string_view name, const Json& arguments);

// Opening, creating, closing, renaming, duplicating and deleting projects, the transcription
// method, and the open project's media pool and canvas.
ToolOutcome call_app_project_tool(std::string_view name, const Json& arguments);

}  // namespace lq::agent

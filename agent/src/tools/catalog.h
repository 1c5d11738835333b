// The tool catalog: one record per tool the server offers, holding its list entry (name,
// description, input schema) and how a call of it is answered (a handler of the tool server's own,
// or a command forwarded to the running application with its deadline). "tools/list" and
// "tools/call" are both derived from it, so no tool can be listed without being callable or the
// other way round. Built once; constant afterwards.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// How a call of a tool is answered.
enum class ToolRoute {
  // The tool server answers by itself through the record's handler.
  handler,
  // The connection answers it before the dispatcher is asked (the turn-state hook); the
  // dispatcher does not know the name.
  connection,
  // {"command": "timeline_edit", "edit": {"action": target, ...}} to the editor of "projectId".
  timeline_edit,
  // {"command": target, ...} to the editor of "projectId".
  editor_command,
  // {"command": target, ...} application-wide.
  app_command,
  // An application command that opens a project, then waits for the editor to show it.
  opening_app_command,
  // {"command": "workspace_control", "payload": {"operation": target, ...}} to the editor of
  // "projectId".
  workspace_control,
  // A workspace operation whose answer is a picture.
  workspace_picture,
};

using ToolHandler = Result<Json> (*)(const Json& arguments);

struct ToolRecord {
  std::string name;
  std::string description;
  Json input_schema;
  ToolRoute route = ToolRoute::handler;
  ToolHandler handler = nullptr;
  // A forwarded tool's action, command or operation.
  std::string target;
  std::uint64_t deadline_seconds = 0;
  // Argument keys a forwarded tool passes on beside its schema's properties, which it does not
  // list.
  std::vector<std::string> unlisted_keys;
};

using ToolRecords = std::vector<ToolRecord>;

ToolRecord handled_tool(std::string name, std::string description, Json schema,
                        ToolHandler handler);
// handled_tool over object_schema(properties, required).
ToolRecord handled_object_tool(std::string name, std::string description, Json properties,
                               std::initializer_list<const char*> required, ToolHandler handler);
ToolRecord connection_tool(std::string name, std::string description, Json schema);
ToolRecord forwarded_tool(std::string name, std::string description, Json schema, ToolRoute route,
                          std::string target, std::uint64_t deadline_seconds);

// Every tool in the catalog's fixed order: the own tools of the library, footage, project,
// project creation and editor families interleaved as a client reads them, then the workspace,
// application-control and media-control tools.
const ToolRecords& tool_catalog();

// The record of `name` (compared byte for byte); none when the catalog has no such tool.
const ToolRecord* find_tool(std::string_view name);

// {"description", "inputSchema", "name"} of each record, in order.
Json list_entries(const ToolRecords& records);

// {"tools": [the entries]}; never fails and never changes between calls.
Json tools_list();

// The families' records, in their catalog order.
ToolRecords library_tool_records();
ToolRecords footage_tool_records();
ToolRecords project_tool_records();
ToolRecords project_creation_tool_records();
ToolRecords editor_tool_records();
ToolRecords workspace_tool_records();
ToolRecords app_control_tool_records();
ToolRecords media_control_tool_records();

}  // namespace lq::agent

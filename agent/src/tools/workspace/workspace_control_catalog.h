// The tool-list entries of the workspace-control tools, and the pieces that recur in their input
// schemas. Each call builds fresh values that the caller owns and may extend.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "common/json_text.h"

namespace lq::agent {

// (property name, schema) pairs set into a properties object in order, a later one replacing an
// earlier one of the same name.
using SchemaExtras = std::initializer_list<std::pair<std::string, Json>>;

// {"type": "number"}: no bounds, description or default.
Json schema_number_property();

// {"projectId": {"description": "Open project ID.", "type": "string"}}: the start of every
// workspace-control tool's "properties".
Json schema_project_id_property();

// schema_project_id_property with the extras set into it.
Json add_project_id_property(SchemaExtras extras);

// add_project_id_property with the shared {"type": "string"} "clipId", then the extras.
Json schema_clip_id_property(SchemaExtras extras = {});

// {"description", "inputSchema": {"properties", "required", "type": "object"}, "name"}.
Json workspace_tool_entry(std::string name, std::string description, Json properties,
                          std::initializer_list<const char*> required);

// The 42 workspace-control entries in their fixed order, "list_fills" to "set_magnetic_timeline".
Json workspace_control_tools_list();

}  // namespace lq::agent

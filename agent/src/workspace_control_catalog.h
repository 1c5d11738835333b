// Pieces that recur in the input schemas of the workspace-control entries of the tool list. Each
// call builds a fresh value that the caller owns and may extend.
#pragma once

#include "json_text.h"

namespace lq::agent {

// {"type": "number"}: no bounds, description or default.
Json schema_number_property();

// {"projectId": {"description": "Open project ID.", "type": "string"}}: the start of every
// workspace-control tool's "properties".
Json schema_project_id_property();

}  // namespace lq::agent

// The tools that make a project from a footage folder or change an open one from a plan:
// create_edit_project (a finished plan of {file, in, out} selections), create_talking_project
// (every video of one shape, whole), import_folder (one orientation group, edges trimmed) and
// apply_visual_plan (a checked plan replaces the storyline of the project open in the editor).
#pragma once

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

Result<Json> create_edit_project(const Json& args);
Result<Json> create_talking_project(const Json& args);
Result<Json> import_folder(const Json& args);
Result<Json> apply_visual_plan(const Json& args);

}  // namespace lq::agent

// The library tools that the tool server answers by itself without the running application: the
// editing guides, the project list and the paged inspection of one project (the saved workflows
// are workflow_tools').
#pragma once

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// The guide of the string "part", else the guide to a whole edit; never fails.
Result<Json> get_editing_guide(const Json& arguments);

// Every project file of the data folder with its media counts and whether the editor shows it.
Result<Json> list_projects(const Json& arguments);

// One page of a project's pool, storyline and lifted clips; the first page with what earlier
// sessions left.
Result<Json> inspect_project(const Json& arguments);

}  // namespace lq::agent

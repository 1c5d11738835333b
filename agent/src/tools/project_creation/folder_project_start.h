// The start of a footage folder's project, before the footage is looked at: the project the
// editor shows, the one an earlier call bound to the folder, or a new one named after the folder;
// every video of the folder in its media pool; and the choice kept as the folder's binding, so
// that the finished plan fills that project or goes after its edit. An edit the user made is never
// taken over unasked. Main thread only.
#pragma once

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// The tool "start_folder_project".
Result<Json> start_folder_project(const Json& arguments);

}  // namespace lq::agent

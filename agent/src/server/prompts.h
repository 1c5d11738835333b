// The three prompts the tool server offers ("start", "new_video", "continue_project") and the one
// user message each composes: its own request, the opening instructions and the editing guides.
#pragma once

#include <optional>
#include <string>

#include "common/json_text.h"

namespace lq::agent {

// {"prompts": [start, new_video, continue_project]}.
Json prompts_list();

// {"description", "messages"} for the prompt `name` with its `arguments` (an object, or anything
// else for none); none for a name that is not a prompt. "edit_footage_folder" is the older name of
// "new_video".
std::optional<Json> get_prompt(const std::string& name, const Json& arguments);

}  // namespace lq::agent

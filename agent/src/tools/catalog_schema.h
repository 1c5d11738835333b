// The pieces every tool-list entry is built from, so that each catalog file writes only its own
// tools: an entry {"description", "inputSchema", "name"} and the small schemas that recur.
#pragma once

#include <string>

#include "common/json_text.h"

namespace lq::agent {

Json tool_entry(std::string name, std::string description, Json schema);

// {"type": type}
Json typed(const char* type);
// {"description", "type"}
Json described(const char* type, const char* description);
// A string restricted to `values`.
Json string_enum(Json values);
// A string or null.
Json nullable_string();
// The first item of a page: a whole number from 0.
Json start_index();

}  // namespace lq::agent

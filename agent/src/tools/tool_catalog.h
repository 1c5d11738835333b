// The tool list that "tools/list" answers: one entry {"description", "inputSchema", "name"} per
// tool the server offers, in the catalog's fixed order. Constant; built anew for each request.
#pragma once

#include "common/json_text.h"

namespace lq::agent {

// {"tools": [the entries]}; never fails and never changes between calls.
Json tools_list();

}  // namespace lq::agent

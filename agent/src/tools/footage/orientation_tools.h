// The orientation sheet: a folder's videos five to a page, each as one row of its two most
// detailed moments shown as filmed and in the three turns, for the assistant to judge which way is
// up. Every video shown is marked in the folder's viewing record. Then record_orientation, which
// stores a verdict for every video of the folder at once, or none.
#pragma once

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

Result<Json> orientation_sheet(const Json& args);
Result<Json> record_orientation_tool(const Json& args);

}  // namespace lq::agent

// The orientation sheet: a folder's videos five to a page, each as one row of its two most
// detailed moments shown as filmed and in the three turns, for the assistant to judge which way is
// up. Every video shown is marked in the folder's viewing record.
#pragma once

#include "json_text.h"
#include "result.h"

namespace lq::agent {

Result<Json> orientation_sheet(const Json& args);

}  // namespace lq::agent

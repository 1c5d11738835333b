// Bringing the stored copies of the two built-in workflows up to date: a copy that still holds a
// default text of an earlier release takes the current built-in text. A copy the user reworded,
// and every workflow under another id, is never touched.
#pragma once

#include <cstdint>

#include "builtin_workflows.h"
#include "workflow_file.h"

namespace lq::workflows {

// Upgrades the first "nonverbal-highlights" record of a checked document from the current
// built-in record: when its instructions are an earlier default or the current one, it takes the
// current instructions, the current name in place of "Nonverbal highlights", the current
// description in place of an earlier default, and loses the retired sampling settings. True when
// anything changed; its "updatedAt" then becomes the larger of `now` and the old stamp plus 1.
bool upgrade_nonverbal_workflow(Json& document, const Json& builtin,
                                const SupersededTexts& superseded, std::uint64_t now);

// Upgrades the first "talking-video" record whose instructions are an earlier default: current
// instructions, and the current description in place of an earlier default. True when it did.
bool upgrade_talking_workflow(Json& document, const Json& builtin,
                              const SupersededTexts& superseded, std::uint64_t now);

}  // namespace lq::workflows

// The visual-plan channel: an ordered list of footage ranges handed to the editor that shows the
// project, through a request file in the bridge folder ("<project>.visual-request.json", published
// by hard link so that a waiting plan is never replaced) and the editor's result file
// ("<project>.<request>.visual-result.json"). One plan per call; blocks until the editor answers,
// about 30 s have passed or the application's process has ended, and withdraws a plan the editor
// never took.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::string_view kPlanWaiting = "A plan is already waiting for this project";
inline constexpr std::string_view kPlanFailed = "Plan failed";
inline constexpr std::string_view kPlanNotTaken =
    "Lumenquill did not pick up the plan, so nothing changed. Keep this project open in Lumenquill "
    "and retry";
inline constexpr std::string_view kPlanNotAnswered =
    "Lumenquill took the plan but has not answered yet; it may still be applying it. Check "
    "get_timeline before retrying.";

std::string visual_request_name(std::string_view project_id);
std::string visual_result_name(std::string_view project_id, std::string_view request_id);

// Sends the selections as a plan against `project` (its storyline snapshot is the plan's base);
// mode "append" adds them after the storyline, any other mode replaces it. {"clips": the number
// of selections, "message": the editor's message}, or the refusal, the editor's message (or
// "Plan failed"), or a time-out text (the bridge's closed texts when the application has gone).
Result<Json> send_visual_plan(const std::string& project_id, const Json& project,
                              const std::vector<Json>& selections, std::string_view mode);

}  // namespace lq::agent

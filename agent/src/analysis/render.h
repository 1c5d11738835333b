// "analysis.md", the report for people written beside every saved "analysis.json": the brief, each
// shape's master sequence with its moves, warnings and review checklist, and a table of the clip
// notes. Nothing reads it back; it is rendered whole from the tree just written.
#pragma once

#include <string>
#include <string_view>

#include "common/json_text.h"

namespace lq::agent {

inline constexpr std::string_view kAnalysisReportFile = "analysis.md";

std::string render_analysis_markdown(const Json& analysis);

// A value as it shows in a table cell or inline: yes/no, the text, "a–bs" for a pair of numbers,
// else compact JSON; "|" becomes "/" and line breaks become spaces. Null gives "".
std::string analysis_cell_text(const Json& value);

}  // namespace lq::agent

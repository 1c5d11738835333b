// The six Markdown guides that teach an assistant Lumenquill's way of editing: making a video from
// raw footage, analysing the clips, the checkpoint, working a step at a time, adding titles, and
// what to tell a user who asks what they can do. Every guide is stored with one final line feed and
// served trimmed; guides served together are joined by two line feeds.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace lq::agent {

extern const std::string_view kMakeVideoGuide;   // "# Make a video with Lumenquill"
extern const std::string_view kCheckpointGuide;  // "# The checkpoint"
extern const std::string_view kHelpGuide;        // "# Help the user get started"
extern const std::string_view kTasksGuide;       // "# Work with the user, a step at a time"
extern const std::string_view kTitlesGuide;      // "# Add text titles to a video"
extern const std::string_view kAnalysisGuide;    // "# Analyze the clips"

// The guides, each trimmed of white space, joined by "\n\n".
std::string join_guides(std::initializer_list<std::string_view> guides);

// The trimmed guide that get_editing_guide serves for "tasks", "help", "analysis" or "titles"
// (exact match); empty for any other text.
std::string_view editing_guide_for_part(std::string_view part);

// What get_editing_guide serves without a known part: the make-a-video guide, then the checkpoint.
std::string default_editing_guide();

}  // namespace lq::agent

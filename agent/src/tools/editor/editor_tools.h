// The editor tools that build their commands themselves ("get_timeline", "cancel_export",
// "close_gap" and "export_subtitles", which asks the editor for subtitles of the kept words and
// returns them or writes them to an absolute ".srt" or ".vtt" path) and helpers of the editing
// tools: the apply-skip command of the word-marking tools; the "settings" argument of the export
// tools; and the rules by which moves of transcript lines become single-line moves. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::string_view kNoDestinationFolder = "The destination folder does not exist.";

// "get_timeline": the editor's timeline of "projectId", the reply's "data" whole (10 seconds).
Result<Json> get_timeline(const Json& arguments);

// "cancel_export": asks the editor to stop its export; only the reply's "message" comes back.
Result<Json> cancel_export(const Json& arguments);

// "close_gap": the edit {"action": "close_gap", "afterClipId"} with a missing "afterClipId" sent
// as null, for the gap before the first clip.
Result<Json> close_gap(const Json& arguments);

// The tool "export_subtitles" (15 seconds for the editor). The editor is asked first; a path is
// looked at only once text has come back, and is written create-new unless "overwrite" is true.
Result<Json> export_subtitles_tool(const Json& arguments);

// {"apply", "command", <text key>: the marked text, "skip"} for the project of "projectId", waited
// for 30 seconds: the reply's data (null without) with its string "message" set in it.
Result<Json> send_apply_skip_command(const Json& arguments, std::string_view command,
                                     std::string_view text_key);

// A copy of a non-null "settings" argument, whatever its type; else {}.
Json export_settings_arg(const Json& arguments);

// One single-line move: take the line at `from` out and put it back so it stands at `to`.
struct LineMoveStep {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  bool operator==(const LineMoveStep&) const = default;
};

// The single-line moves that put the `count` lines from `from` on before the line `before` (both
// indices counted before the move); empty when the block already stands there.
std::vector<LineMoveStep> line_move_steps(std::uint64_t from, std::uint64_t count,
                                          std::uint64_t before);

// The cut point before line `line` (numbered from 1): halfway between the end of the line before
// it and its start; none for the first line and past the last.
std::optional<double> word_gap_midpoint(const std::vector<std::pair<double, double>>& line_times,
                                        std::uint64_t line);

// Writes "[export_subtitles] canonicalize destination folder failed: <system text>" to standard
// error and returns kNoDestinationFolder.
std::string destination_folder_missing(std::error_code error);

}  // namespace lq::agent

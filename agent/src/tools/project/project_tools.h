// The project tools: reading and editing the transcript of the project open in the editor,
// following its transcription, removing silences and exporting it. Every reading and every change
// is an editor command carried out by the running application; the tools check their arguments,
// compose the commands, poll where asked and shape the replies. `move_lines` plans its splits and
// clip moves itself. Main thread only; nothing is kept between calls.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// The longest a status tool waits, and its pause between two requests.
inline constexpr double kMaxWaitSec = 50;
inline constexpr std::string_view kBadWaitSec = "waitSec must be 0 to 50";

// "waitSec": any finite JSON number from 0 to 50; absent or not a number gives `fallback`.
Result<double> wait_sec_arg(const Json& arguments, double fallback);

// "mode": "new" or "all"; absent or not a string reads as "new".
Result<std::string> transcription_mode_arg(const Json& arguments);

// The polling loop of the status tools: while `busy` holds for the data and `deadline` has not
// come, sleeps 2 seconds and takes the data of `ask` again. A failed request ends the loop with
// its sentence; a deadline already past when the first data arrives asks nothing more.
Result<Json> poll_while(std::chrono::steady_clock::time_point deadline, Json data,
                        const std::function<Result<Json>()>& ask,
                        const std::function<bool(const Json&)>& busy);

// The deadline of a wait of `wait_sec` seconds from now.
std::chrono::steady_clock::time_point wait_deadline(double wait_sec);

Result<Json> transcribe_project(const Json& arguments);
// With a string "folder" the footage run's status, else the project's.
Result<Json> transcription_status(const Json& arguments);
Result<Json> get_transcript(const Json& arguments);
Result<Json> get_source_transcript(const Json& arguments);
Result<Json> get_cleanup_guide(const Json& arguments);
Result<Json> get_proofread_guide(const Json& arguments);
Result<Json> cut_words(const Json& arguments);
Result<Json> proofread_transcript(const Json& arguments);
Result<Json> remove_word_gaps(const Json& arguments);
Result<Json> move_lines(const Json& arguments);
Result<Json> find_silences(const Json& arguments);
Result<Json> remove_silences(const Json& arguments);
Result<Json> get_export_settings(const Json& arguments);
Result<Json> export_video(const Json& arguments);
Result<Json> export_status(const Json& arguments);

}  // namespace lq::agent

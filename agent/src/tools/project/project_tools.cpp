#include "tools/project/project_tools.h"

#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "media/footage_folder.h"
#include "media/media.h"
#include "media/transcripts.h"
#include "tools/editor/editor_tools.h"
#include "tools/forwarding.h"
#include "tools/project/footage_runs.h"

namespace lq::agent {

namespace {

using Clock = std::chrono::steady_clock;

// A clip edge this close to a line boundary is taken to be the boundary.
constexpr double kEdgeTolerance = 0.02;

constexpr std::string_view kCleanupGuideUse =
    "\n\n## USING THIS WITH THE MCP TOOLS\n\nThe transcript is what get_transcript returns. "
    "Instead of replying in chat, pass your reply (the revision marker line, then only the "
    "marked lines, or \"none\") as the marks argument of cut_words. Call cut_words without apply "
    "first to preview, show the user what would be cut unless they already asked you to apply "
    "it, then call it again with apply: true.";

bool flag_arg(const Json& arguments, std::string_view key) {
  const Json& value = json_member(arguments, key);
  return value.is_boolean() && value.get<bool>();
}

// A pass-through argument, or `fallback` when it is absent or null.
Json passed_or(const Json& arguments, std::string_view key, Json fallback) {
  const Json& value = json_member(arguments, key);
  return value.is_null() ? std::move(fallback) : value;
}

double number_or(const Json& value, double fallback) {
  return value.is_number() ? value.get<double>() : fallback;
}

bool status_is(const Json& data, std::initializer_list<std::string_view> statuses) {
  const Json& status = json_member(data, "status");
  if (!status.is_string()) return false;
  for (const std::string_view name : statuses) {
    if (status.get_ref<const std::string&>() == name) return true;
  }
  return false;
}

// The reply data of one editor command.
Result<Json> editor_data(std::string_view project, Json command, std::uint64_t deadline) {
  auto reply = send_editor_command(project, std::move(command), deadline);
  if (!reply) return Failure{reply.error()};
  return json_member(reply.value(), "data");
}

Result<Json> polled_status(const std::string& project, std::chrono::steady_clock::time_point until,
                           const char* command, std::initializer_list<std::string_view> busy) {
  const auto ask = [&] { return editor_data(project, Json{{"command", command}}, 10); };
  auto first = ask();
  if (!first) return first;
  return poll_while(until, std::move(first.value()), ask,
                    [busy](const Json& data) { return status_is(data, busy); });
}

Result<Json> guide(const Json& arguments, const char* command, std::string_view added) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto data = editor_data(project.value(), Json{{"command", command}}, 10);
  if (!data) return Failure{data.error()};
  const Json& text = json_member(data.value(), "guide");
  if (!text.is_string()) return Failure{"The editor sent no guide"};
  return text_result(text.get<std::string>() + std::string(added));
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlank) - first + 1));
}

Result<std::uint64_t> line_number_arg(const Json& arguments, std::string_view key) {
  const Json& value = json_member(arguments, key);
  if (!is_unsigned_integer(value)) return Failure{std::string(key) + " must be a line number"};
  return value.get<std::uint64_t>();
}

std::string fill(std::string_view text, std::initializer_list<std::string> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "{}" && value != values.end()) {
      out += *value++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct StorylineClip {
  std::uint64_t index = 0;
  Json id;
  Json start;
  Json end;
  bool grouped = false;
};

Result<std::vector<StorylineClip>> fetch_storyline_clips(const std::string& project) {
  auto data = editor_data(project, Json{{"command", "get_timeline"}}, 10);
  if (!data) return Failure{data.error()};
  std::vector<StorylineClip> clips;
  const Json& all = json_member(data.value(), "clips");
  if (!all.is_array()) return clips;
  for (const Json& clip : all) {
    const Json& index = json_member(clip, "index");
    if (!clip.is_object() || !is_unsigned_integer(index)) continue;
    clips.push_back({index.get<std::uint64_t>(), json_member(clip, "id"),
                     json_member(clip, "start"), json_member(clip, "end"),
                     json_member(clip, "group").is_string()});
  }
  return clips;
}

bool near(double value, double target) {
  return std::abs(value - target) < kEdgeTolerance;
}

// The moves that carry lines `from`..`to` of the transcript before line `before` (n + 1: the
// end), after the marker and the numbers have been checked.
struct LineMove {
  std::string project;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::uint64_t before = 0;
  std::vector<std::pair<double, double>> times;
};

Result<Json> carry_out_move(const LineMove& move) {
  const std::uint64_t n = move.times.size();
  const auto before_from = word_gap_midpoint(move.times, move.from);
  const auto after_to = word_gap_midpoint(move.times, move.to + 1);
  const auto before_target = word_gap_midpoint(move.times, move.before);
  std::uint64_t undo_steps = 0;
  for (const auto& boundary : {before_from, after_to, before_target}) {
    if (!boundary) continue;
    const auto clips = fetch_storyline_clips(move.project);
    if (!clips) return Failure{clips.error()};
    bool cut_there = false;
    for (const StorylineClip& clip : clips.value()) {
      cut_there = cut_there || near(number_or(clip.start, -1), *boundary) ||
                  near(number_or(clip.end, -1), *boundary);
    }
    if (cut_there) continue;
    auto reply = send_timeline_edit(move.project, Json{{"action", "split"}, {"at", *boundary}});
    if (!reply) return Failure{reply.error()};
    if (json_member(json_member(reply.value(), "data"), "changed") == true) ++undo_steps;
  }

  const auto clips = fetch_storyline_clips(move.project);
  if (!clips) return Failure{clips.error()};
  const double lo = before_from.value_or(-std::numeric_limits<double>::infinity());
  const double hi = after_to.value_or(std::numeric_limits<double>::infinity());
  std::vector<const StorylineClip*> block;
  for (const StorylineClip& clip : clips.value()) {
    if (number_or(clip.start, 0) >= lo - kEdgeTolerance &&
        number_or(clip.end, 0) <= hi + kEdgeTolerance) {
      block.push_back(&clip);
    }
  }
  const std::string from = std::to_string(move.from);
  const std::string to = std::to_string(move.to);
  const std::string splits = std::to_string(undo_steps);
  if (block.empty()) {
    return Failure{
        fill("Could not find the clips for lines {} to {} after splitting ({} split(s) "
             "made; undo them if unwanted). Check get_timeline.",
             {from, to, splits})};
  }
  const std::uint64_t first = block.front()->index;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i]->index != first + i) {
      return Failure{
          fill("Lines {} to {} are not one unbroken stretch of the storyline ({} "
               "split(s) made). Move them in smaller parts.",
               {from, to, splits})};
    }
  }
  for (const StorylineClip* clip : block) {
    if (clip->grouped) {
      return Failure{fill("Lines {} to {} are inside a group. Ungroup it first ({} split(s) made).",
                          {from, to, splits})};
    }
  }

  std::uint64_t target = move.before == 1 ? 0 : clips.value().size();
  if (before_target) {
    target = clips.value().size();
    for (const StorylineClip& clip : clips.value()) {
      if (number_or(clip.start, 0) >= *before_target - kEdgeTolerance) {
        target = clip.index;
        break;
      }
    }
  }
  for (const LineMoveStep& step : line_move_steps(first, block.size(), target)) {
    const auto now = fetch_storyline_clips(move.project);
    if (!now) return Failure{now.error()};
    const StorylineClip* moving = nullptr;
    for (const StorylineClip& clip : now.value()) {
      if (clip.index == step.from) moving = &clip;
    }
    if (!moving) return Failure{"The timeline changed while moving; check get_timeline"};
    auto reply = send_timeline_edit(
        move.project, Json{{"action", "move"}, {"clipId", moving->id}, {"toIndex", step.to}});
    if (!reply) return Failure{reply.error()};
    if (json_member(json_member(reply.value(), "data"), "changed") == true) ++undo_steps;
  }

  auto timeline = editor_data(move.project, Json{{"command", "get_timeline"}}, 10);
  if (!timeline) return Failure{timeline.error()};
  Json result{
      {"beforeLine", move.before <= n ? Json(move.before) : Json(nullptr)},
      {"changed", true},
      {"clipsMoved", block.size()},
      {"message", fill("Moved lines {} to {}. The transcript has a new revision: call "
                       "get_transcript before any further edit. To take it back, call undo {} "
                       "time(s).",
                       {from, to, std::to_string(undo_steps)})},
      {"movedLines", Json::array({move.from, move.to})},
      {"undoSteps", undo_steps}};
  const Json& all = json_member(timeline.value(), "clips");
  if (all.is_array()) {
    for (const Json& clip : all) {
      if (is_unsigned_integer(json_member(clip, "videoTrack"))) {
        result["warning"] =
            "Clips on video tracks (text, effects, overlays) stay at their times and do not move "
            "with the lines; check them with get_timeline.";
        break;
      }
    }
  }
  return json_text_result(std::move(result));
}

}  // namespace

Result<double> wait_sec_arg(const Json& arguments, double fallback) {
  const Json& value = json_member(arguments, "waitSec");
  if (!value.is_number()) return fallback;
  const double wait = value.get<double>();
  if (!std::isfinite(wait) || wait < 0 || wait > kMaxWaitSec) {
    return Failure{std::string(kBadWaitSec)};
  }
  return wait;
}

Result<std::string> transcription_mode_arg(const Json& arguments) {
  const Json& mode = json_member(arguments, "mode");
  if (!mode.is_string()) return std::string("new");
  const auto& text = mode.get_ref<const std::string&>();
  if (text != "new" && text != "all") return Failure{"mode must be \"new\" or \"all\""};
  return text;
}

std::chrono::steady_clock::time_point wait_deadline(double wait_sec) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait_sec));
}

Result<Json> poll_while(std::chrono::steady_clock::time_point deadline, Json data,
                        const std::function<Result<Json>()>& ask,
                        const std::function<bool(const Json&)>& busy) {
  while (busy(data) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    auto next = ask();
    if (!next) return next;
    data = std::move(next.value());
  }
  return data;
}

Result<Json> transcribe_project(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  const auto mode = transcription_mode_arg(arguments);
  if (!mode) return Failure{mode.error()};
  auto reply = send_editor_command(project.value(),
                                   Json{{"command", "transcribe"}, {"mode", mode.value()}}, 30);
  if (!reply) return Failure{reply.error()};
  return json_text_result(Json{{"message", json_member(reply.value(), "message")}});
}

Result<Json> transcription_status(const Json& arguments) {
  const auto wait = wait_sec_arg(arguments, 0);
  if (!wait) return Failure{wait.error()};
  if (const Json& folder = json_member(arguments, "folder"); folder.is_string()) {
    return footage_run_status(folder.get<std::string>(), wait.value());
  }
  const Json& project = json_member(arguments, "projectId");
  if (!project.is_string()) {
    return Failure{"Pass folder (a footage transcription) or projectId (a project's)"};
  }
  auto data = polled_status(project.get<std::string>(), wait_deadline(wait.value()),
                            "transcription_status", {"extracting", "transcribing"});
  if (!data) return Failure{data.error()};
  return json_text_result(std::move(data.value()));
}

Result<Json> get_transcript(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  Json command{{"command", "get_transcript"}, {"withTimes", flag_arg(arguments, "withTimes")}};
  for (const char* key : {"fromLine", "toLine"}) {
    if (const Json& value = json_member(arguments, key); !value.is_null()) command[key] = value;
  }
  auto reply = send_editor_command(project.value(), std::move(command), 20);
  if (!reply) return Failure{reply.error()};
  const Json& data = json_member(reply.value(), "data");
  const Json& text = json_member(data, "text");
  if (!text.is_string()) {
    return json_text_result(Json{{"message", json_member(reply.value(), "message")},
                                 {"transcription", json_member(data, "transcription")}});
  }
  Json facts{{"fromLine", json_member(data, "fromLine")},
             {"toLine", json_member(data, "toLine")},
             {"totalLines", json_member(data, "totalLines")},
             {"transcription", json_member(data, "transcription")}};
  if (const Json& times = json_member(data, "lineTimes"); !times.is_null()) {
    facts["lineTimes"] = times;
  }
  const Json& marker = json_member(data, "revisionMarker");
  return Json{
      {"content",
       Json::array({text_part(write_json(facts)),
                    text_part((marker.is_string() ? marker.get<std::string>() : std::string()) +
                              "\n" + text.get<std::string>())})}};
}

Result<Json> get_source_transcript(const Json& arguments) {
  if (const Json& folder = json_member(arguments, "folder"); folder.is_string()) {
    const auto file = required_string_arg(arguments, "file");
    if (!file) return Failure{file.error()};
    const std::filesystem::path folder_path(folder.get<std::string>());
    const auto videos = folder_video_files(folder_path);
    if (!videos) return Failure{videos.error()};
    for (const FolderVideoFile& video : videos.value()) {
      if (video.name != file.value()) continue;
      const Json& start = json_member(arguments, "startIndex");
      return json_text_result(
          source_transcript_page(read_transcripts_store(folder_path), video.name, video.size_bytes,
                                 is_unsigned_integer(start) ? start.get<std::uint64_t>() : 0));
    }
    return Failure{file.value() + " is not in the footage folder"};
  }
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  const auto source = required_string_arg(arguments, "sourceId");
  if (!source) return Failure{source.error()};
  const Json& start = json_member(arguments, "startIndex");
  auto data = editor_data(
      project.value(),
      Json{{"command", "get_source_transcript"},
           {"sourceId", source.value()},
           {"startIndex",
            arguments.is_object() && arguments.contains("startIndex") ? start : Json(0)}},
      20);
  if (!data) return Failure{data.error()};
  return json_text_result(std::move(data.value()));
}

Result<Json> get_cleanup_guide(const Json& arguments) {
  return guide(arguments, "cleanup_guide", kCleanupGuideUse);
}

Result<Json> get_proofread_guide(const Json& arguments) {
  return guide(arguments, "proofread_guide", {});
}

Result<Json> cut_words(const Json& arguments) {
  return send_apply_skip_command(arguments, "cut_words", "marks");
}

Result<Json> proofread_transcript(const Json& arguments) {
  return send_apply_skip_command(arguments, "proofread", "fixes");
}

Result<Json> remove_word_gaps(const Json& arguments) {
  Json command{{"apply", flag_arg(arguments, "apply")},
               {"command", "word_gaps"},
               {"thresholdSec", json_member(arguments, "thresholdSec")}};
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto reply = send_editor_command(project.value(), std::move(command), 20);
  if (!reply) return Failure{reply.error()};
  if (json_member(reply.value(), "message").is_null()) {
    return json_text_result(json_member(reply.value(), "data"));
  }
  return json_text_result(reply_with_message(reply.value(), false));
}

Result<Json> move_lines(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  const auto marker = required_string_arg(arguments, "marker");
  if (!marker) return Failure{marker.error()};
  const auto from = line_number_arg(arguments, "fromLine");
  if (!from) return Failure{from.error()};
  const auto to = line_number_arg(arguments, "toLine");
  if (!to) return Failure{to.error()};

  auto data =
      editor_data(project.value(), Json{{"command", "get_transcript"}, {"withTimes", true}}, 20);
  if (!data) return Failure{data.error()};
  const Json& current = json_member(data.value(), "revisionMarker");
  if (!current.is_string()) {
    return Failure{"This project has no transcript yet. Call transcribe_project first."};
  }
  if (trimmed(current.get<std::string>()) != trimmed(marker.value())) {
    return Failure{
        "The transcript changed since that marker was read. Read it again with "
        "get_transcript and plan the move against the new line numbers."};
  }
  LineMove move{.project = project.value(), .from = from.value(), .to = to.value()};
  if (const Json& times = json_member(data.value(), "lineTimes"); times.is_array()) {
    for (const Json& line : times) {
      move.times.emplace_back(number_or(json_member(line, "start"), 0),
                              number_or(json_member(line, "end"), 0));
    }
  }
  const std::uint64_t n = move.times.size();
  if (move.from == 0 || move.from > move.to || move.to > n) {
    return Failure{"fromLine and toLine must be 1 to " + std::to_string(n) + ", fromLine first"};
  }
  const Json& before = json_member(arguments, "beforeLine");
  move.before = is_unsigned_integer(before) ? before.get<std::uint64_t>() : n + 1;
  if (move.before < 1 || move.before > n + 1) {
    return Failure{"beforeLine must be 1 to " + std::to_string(n) +
                   ", or left out to move the lines to the end"};
  }
  if (move.from <= move.before && move.before <= move.to + 1) {
    return json_text_result(
        Json{{"changed", false}, {"message", "Those lines are already there; nothing moved."}});
  }
  return carry_out_move(move);
}

Result<Json> find_silences(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  const auto wait = wait_sec_arg(arguments, 20);
  if (!wait) return Failure{wait.error()};
  const auto until = wait_deadline(wait.value());
  auto first = editor_data(project.value(),
                           Json{{"command", "find_silences"},
                                {"settings", passed_or(arguments, "settings", Json::object())}},
                           15);
  if (!first) return Failure{first.error()};
  auto data = poll_while(
      until, std::move(first.value()),
      [&] {
        return editor_data(project.value(), Json{{"command", "silence_status"}}, 10);
      },
      [](const Json& report) { return status_is(report, {"analysing"}); });
  if (!data) return Failure{data.error()};
  return json_text_result(std::move(data.value()));
}

Result<Json> remove_silences(const Json& arguments) {
  Json command{{"command", "remove_silences"},
               {"skip", passed_or(arguments, "skip", Json::array())}};
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto reply = send_editor_command(project.value(), std::move(command), 20);
  if (!reply) return Failure{reply.error()};
  return json_text_result(reply_with_message(reply.value(), true));
}

Result<Json> get_export_settings(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto data = editor_data(
      project.value(),
      Json{{"command", "export_settings"}, {"settings", export_settings_arg(arguments)}}, 15);
  if (!data) return Failure{data.error()};
  return json_text_result(std::move(data.value()));
}

Result<Json> export_video(const Json& arguments) {
  Json command{{"command", "export"},
               {"overwrite", flag_arg(arguments, "overwrite")},
               {"settings", export_settings_arg(arguments)}};
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  auto reply = send_editor_command(project.value(), std::move(command), 15);
  if (!reply) return Failure{reply.error()};
  return json_text_result(reply_with_message(reply.value(), true));
}

Result<Json> export_status(const Json& arguments) {
  const auto project = required_string_arg(arguments, "projectId");
  if (!project) return Failure{project.error()};
  const auto wait = wait_sec_arg(arguments, 0);
  if (!wait) return Failure{wait.error()};
  auto data = polled_status(project.value(), wait_deadline(wait.value()), "export_status",
                            {"starting", "rendering"});
  if (!data) return Failure{data.error()};
  return json_text_result(std::move(data.value()));
}

}  // namespace lq::agent

#include "analysis/render.h"

#include <algorithm>
#include <vector>

#include "analysis/lookups.h"
#include "analysis/sequence.h"
#include "common/helpers.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace {

constexpr std::string_view kEmDash = "\u2014";

// Text members as stored; anything else reads as "".
std::string cell(const Json& object, std::string_view key) {
  return analysis_cell_text(json_member(object, key));
}

std::string sequence_label(std::string_view shape) {
  if (shape == "portrait") return "Vertical";
  if (shape == "square") return "Square";
  return "Horizontal";
}

// The summary without the spaces, commas, hyphens and em dashes at either end, which the parts
// left empty leave behind.
std::string_view trim_summary(std::string_view text) {
  const auto trim_one = [&]() {
    for (std::string_view edge :
         {std::string_view(" "), std::string_view(","), std::string_view("-"), kEmDash}) {
      if (text.starts_with(edge)) {
        text.remove_prefix(edge.size());
        return true;
      }
      if (text.ends_with(edge)) {
        text.remove_suffix(edge.size());
        return true;
      }
    }
    return false;
  };
  while (trim_one()) {
  }
  return text;
}

std::string brief_line(const Json& brief) {
  const Json& type = json_member(brief, "contentType");
  const std::string kind = type == "talking"     ? "Talking video"
                           : type == "nonverbal" ? "No-talking video"
                                                 : "Hybrid video (talking and no talking)";
  const std::string transcription = json_member(brief, "transcribeClips") == "talking"
                                        ? "the clips with talking"
                                    : json_member(brief, "transcribe") == true ? "yes"
                                                                               : "no";
  const Json& note = json_member(brief, "note");
  const std::string note_text = note.is_string() ? " " + analysis_cell_text(note) : "";
  return "**Brief:** " + kind + "; transcribe: " + transcription + "." + note_text + "\n";
}

std::string order_line(const Json& sequence) {
  const Json& request = json_member(sequence, "userRequest");
  const std::string_view trimmed =
      request.is_string() ? trim_white_space(request.get_ref<const std::string&>()) : "";
  const bool story = json_member(sequence, "order") == "story";
  if (story && !trimmed.empty()) {
    return "Story order, as the user asked: \"" + analysis_cell_text(Json(trimmed)) + "\"";
  }
  if (story) return "Story order (no clip has a recording time).";
  return "Recording order, oldest to newest.";
}

std::string clip_line(const Json& clips, const std::string& file) {
  const Json& note = json_member(clips, file);
  const std::string passage = cell(note, "bestPassage");
  const std::string summary = cell(note, "subject") + " " + std::string(kEmDash) + " " +
                              cell(note, "shotType") + (passage.empty() ? "" : ", best " + passage);
  const std::string_view trimmed = trim_summary(summary);
  if (trimmed.empty()) return "   - " + file + "\n";
  return "   - " + file + ": " + std::string(trimmed) + "\n";
}

std::string sequence_block(const Json& analysis, const std::string& shape, const Json& sequence) {
  const Json& clips = json_member(analysis, "clips");
  std::string out =
      "\n## " + sequence_label(shape) + " master sequence" +
      (json_member(sequence, "confirmed") == true ? " (confirmed)" : " (not yet confirmed)") +
      "\n\n" + order_line(sequence) + "\n\n";
  std::vector<std::string> all_files;
  std::size_t number = 0;
  for (const Json& scene : json_member(sequence, "scenes")) {
    const auto files = scene_clip_files(json_member(scene, "clips"));
    out += std::to_string(++number) + ". **" + cell(scene, "name") + "** (" +
           std::to_string(files.size()) + " clips)\n";
    for (const auto& file : files) out += clip_line(clips, file);
    const Json& note = json_member(scene, "note");
    if (!note.is_null()) out += "   " + analysis_cell_text(note) + "\n";
    all_files.insert(all_files.end(), files.begin(), files.end());
  }
  const Json& moves = json_member(sequence, "moves");
  if (moves.is_array() && !moves.empty()) {
    out += "\nMoved away from capture order:\n\n";
    for (const Json& move : moves)
      out += "- " + cell(move, "file") + ": " + cell(move, "reason") + "\n";
  }
  const auto warnings = check_sequences(analysis, shape);
  if (!warnings.empty()) {
    out += "\nSequence warnings (non-blocking, re-check before confirming):\n\n";
    for (const auto& warning : warnings) out += "- " + warning + "\n";
  }
  if (!all_files.empty()) {
    out += "\nReview checklist: opening " + all_files.front() + ", closer " + all_files.back() +
           ". Scrub the first and last clip plus every listed warning in Lumenquill before "
           "confirming.\n";
  }
  return out;
}

std::string usable_cell(const Json& note) {
  if (json_member(note, "usable") == false) {
    return "no " + std::string(kEmDash) + " " + cell(note, "unusableReason");
  }
  return cell(note, "usable");
}

std::string clip_row(const std::string& file, const Json& note) {
  const Json& summary = json_member(note, "speechSummary");
  const std::vector<std::string> cells = {
      analysis_cell_text(Json(file)),
      cell(note, "captureTime"),
      cell(note, "scene"),
      cell(note, "subject"),
      cell(note, "shotType"),
      cell(note, "lighting"),
      summary.is_null() ? cell(note, "speechRole") : analysis_cell_text(summary),
      cell(note, "transcriptionCoverage"),
      usable_cell(note),
      cell(note, "duplicateOf"),
      cell(note, "bestPassage"),
      cell(note, "notes")};
  std::string row = "|";
  for (const auto& text : cells) row += " " + text + " |";
  return row + "\n";
}

std::string clips_table(const Json& clips) {
  std::vector<std::string> files;
  for (const auto& [file, note] : clips.items()) files.push_back(file);
  std::sort(files.begin(), files.end(), [&](const std::string& a, const std::string& b) {
    return clip_capture_time_less(clips, a, b);
  });
  std::string out =
      "\n## Clips\n\n| File | Captured | Scene | Subject | Shot | Light | Speech | Transcript "
      "coverage | Usable | Duplicate of | Best passage | Notes |\n";
  for (int i = 0; i < 12; ++i) out += "|---";
  out += "|\n";
  for (const auto& file : files) out += clip_row(file, clips[file]);
  return out;
}

}  // namespace

std::string analysis_cell_text(const Json& value) {
  std::string text;
  if (value.is_null()) {
    return text;
  } else if (value.is_boolean()) {
    text = value.get<bool>() ? "yes" : "no";
  } else if (value.is_string()) {
    text = value.get<std::string>();
  } else if (value.is_array() && value.size() == 2 && value[0].is_number() &&
             value[1].is_number()) {
    text = write_json(value[0]) + "\u2013" + write_json(value[1]) + "s";
  } else {
    text = write_json(value);
  }
  std::replace(text.begin(), text.end(), '|', '/');
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

std::string render_analysis_markdown(const Json& analysis) {
  std::string out =
      "# Footage analysis\n\nWritten by Lumenquill's MCP tools. `analysis.json` beside this file "
      "is the source of truth; edits here are not read back.\n";
  if (!analysis.is_object()) return out;
  const Json& brief = json_member(analysis, "brief");
  if (json_member(brief, "contentType").is_string()) out += "\n" + brief_line(brief);
  const Json& sequences = json_member(analysis, "sequences");
  if (sequences.is_object()) {
    for (const auto& [shape, sequence] : sequences.items()) {
      if (sequence.is_object() && json_member(sequence, "scenes").is_array()) {
        out += sequence_block(analysis, shape, sequence);
      }
    }
  }
  const Json& clips = json_member(analysis, "clips");
  if (clips.is_object() && !clips.empty()) out += clips_table(clips);
  return out;
}

}  // namespace lq::agent

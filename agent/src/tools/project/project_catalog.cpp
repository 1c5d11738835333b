// The records of the project tools: the footage transcription run, then the open project's
// transcription, transcript reading and editing, silence and export tools, in catalog order. All
// are answered by the tool server's own handlers.
#include <initializer_list>
#include <string>
#include <utility>

#include "tools/catalog.h"
#include "tools/project/footage_runs.h"
#include "tools/project/project_tools.h"
#include "tools/schema.h"

namespace lq::agent {

namespace {

Json wait_sec() {
  return min_max(0, 50);
}

Json line_number() {
  return min_integer(1);
}

Json keys_to_skip() {
  return string_array(0);
}

Json transcription_mode() {
  return string_enum(Json::array({"new", "all"}));
}

Json video_encoder() {
  return Json{
      {"description",
       "Encoder override; null means Auto. Choose an available encoder for the selected "
       "codec."},
      {"oneOf",
       Json::array(
           {Json{{"enum",
                  Json::array({"h264_nvenc", "h264_qsv", "h264_amf", "h264_videotoolbox", "libx264",
                               "hevc_nvenc", "hevc_qsv", "hevc_amf", "hevc_videotoolbox", "libx265",
                               "av1_nvenc", "av1_qsv", "av1_amf", "libsvtav1", "libaom-av1",
                               "libvpx-vp9", "prores_videotoolbox", "prores_ks"})},
                 {"type", "string"}},
            typed("null")})}};
}

Json described_enum(const char* description, Json values) {
  return with_description(string_enum(std::move(values)), description);
}

Json export_settings() {
  Json resolution{
      {"anyOf",
       Json::array({Json{{"enum", Json::array({2160, 1440, 1080, 720, 480})}, {"type", "integer"}},
                    Json{{"enum", Json::array({"match"})}, {"type", "string"}}})},
      {"description", "Short edge in pixels, or \"match\" for the footage-matched size."}};
  Json frame_rate = with_description(min_max(1, 480),
                                     "Video frames per second, as the Frame rate field: 24, 30, "
                                     "60 or a custom rate such as 25, 29.97 or 50.");
  Json properties{
      {"audioBitrateKbps", typed("number")},
      {"audioCodec", described_enum("Advanced: the sound codec inside a video file.",
                                    Json::array({"aac", "mp3", "opus", "flac", "pcm"}))},
      {"channels", Json{{"enum", Json::array({1, 2})}, {"type", "integer"}}},
      {"encodingSpeed",
       described_enum("Compression effort for video, independent of the quality preset; "
                      "\"smaller\" spends more time and what it saves depends on the footage; not "
                      "for ProRes.",
                      Json::array({"faster", "balanced", "smaller"}))},
      {"fileName", described("string", "File name without extension.")},
      {"folder", described("string", "Absolute folder path.")},
      {"format", string_enum(Json::array(
                     {"mp4", "mov", "mkv", "webm", "mp3", "wav", "m4a", "flac", "opus"}))},
      {"frameRate", std::move(frame_rate)},
      {"loudness", described_enum("Delivery loudness, independent of the quality preset.",
                                  Json::array({"streaming", "podcast", "broadcast", "off"}))},
      {"proresProfile",
       with_description(string_enum(Json::array({"proxy", "lt", "standard", "hq"})),
                        "ProRes 422 profile; applies when videoCodec is prores.")},
      {"quality",
       described_enum("Automatic quality: Full (matched to the footage), High, Medium (smaller "
                      "file) or Small.",
                      Json::array({"recommended", "high", "smaller", "small"}))},
      {"qualityNumber",
       described("number",
                 "Advanced: constant quality on the codec's scale, lower is better: "
                 "H.264/HEVC 1-51, AV1/VP9 1-63.")},
      {"rateControl", string_enum(Json::array({"quality", "vbr", "cbr"}))},
      {"resolution", std::move(resolution)},
      {"sampleRate", typed("number")},
      {"subtitleTrack",
       described("boolean", "Include the transcript as a switchable subtitle track (video only).")},
      {"targetSizeMb",
       described("number",
                 "Fit under this many MB, lowering quality and resolution as needed; "
                 "used instead of quality.")},
      {"videoBitrateMbps", typed("number")},
      {"videoCodec", described_enum("Advanced: must be one the format holds.",
                                    Json::array({"h264", "hevc", "av1", "vp9", "prores"}))},
      {"videoEncoder", video_encoder()}};
  return Json{{"properties", std::move(properties)}, {"type", "object"}};
}

Json silence_settings() {
  return Json{{"properties", Json{{"ignoreNoisesShorterThanSec", typed("number")},
                                  {"keepAfterSpeechSec", typed("number")},
                                  {"keepBeforeSpeechSec", typed("number")},
                                  {"minSilenceSec", typed("number")},
                                  {"thresholdDb", typed("number")}}},
              {"type", "object"}};
}

}  // namespace

ToolRecords project_tool_records() {
  ToolRecords records;
  records.push_back(handled_object_tool(
      "transcribe_footage",
      "Transcribe the videos of a footage folder where they are, before any project exists, with "
      "the transcription method and service key the user chose in Lumenquill (the user's own "
      "account; this server holds no key). Whole files: mode \"new\" (default) takes files not yet "
      "transcribed, changed or partly done, \"all\" every file; orientation narrows to one "
      "orientation group and files to named files. When the brief transcribes only the clips with "
      "talking, the rest are left out unless named in files; refused until record_brief says to "
      "transcribe. Returns at once: follow transcription_status with the folder until done, then "
      "read get_source_transcript with folder and file. The words are saved beside the footage "
      "(.lumenquill/transcripts.json), reused by later sessions and attached to the project "
      "create_edit_project makes. Lumenquill must be open. At most 300 files a run.",
      Json{{"files", string_array(0)},
           {"folder", typed("string")},
           {"mode", transcription_mode()},
           {"orientation", string_enum(Json::array({"portrait", "landscape", "square"}))}},
      {"folder"}, transcribe_footage));
  records.push_back(handled_object_tool(
      "transcribe_project",
      "Start transcribing the current timeline of the project open in the editor, with the "
      "method and service key the user chose in Lumenquill's settings (the user's own account; "
      "this server holds no key). mode \"new\" (default) transcribes the parts not yet covered, "
      "\"all\" the whole timeline again as one undo step. Returns at once: follow "
      "transcription_status, then read get_source_transcript and its coverage. Media not on the "
      "timeline and trimmed-off parts are not covered: use transcribe_footage on the footage "
      "folder for those, and for a new edit transcribe the folder that way before any project "
      "exists.",
      Json{{"mode", transcription_mode()}, {"projectId", typed("string")}}, {"projectId"},
      transcribe_project));
  records.push_back(handled_object_tool(
      "transcription_status",
      "Follow a transcription. With folder: the footage run of transcribe_footage, its status "
      "(idle, running, done or failed), progress and any error; when the run ends its words are "
      "saved beside the footage, and folderTranscripts counts the folder's files by state (done, "
      "partial, none, changed, noAudio). With projectId: the open project's run (idle, "
      "extracting, transcribing, failed, done), its method and how many parts are untranscribed. "
      "waitSec (0 to 50) waits while a run is in progress and returns early when it ends; call "
      "again until done or failed.",
      Json{{"folder", typed("string")}, {"projectId", typed("string")}, {"waitSec", wait_sec()}},
      {}, transcription_status));
  records.push_back(handled_object_tool(
      "get_transcript",
      "Read the open project's transcript as numbered lines, as a rule one sentence each, exactly "
      "as the editor's Copy for AI writes them, after its revision marker line. Keep the marker: "
      "move_lines, cut_words and proofread_transcript need it to prove the edit was planned "
      "against the current transcript. Page long transcripts with fromLine and toLine (1-based, "
      "inclusive); every page carries the same marker. withTimes adds each line's start and end "
      "in seconds on the project timeline (the playhead's clock), for matching speech to frames.",
      Json{{"fromLine", line_number()},
           {"projectId", typed("string")},
           {"toLine", line_number()},
           {"withTimes", typed("boolean")}},
      {"projectId"}, get_transcript));
  records.push_back(handled_object_tool(
      "get_source_transcript",
      "Read one video's recognized words with timestamps in the file's own seconds, and the "
      "ranges transcription covered, including sections without recognized words. For footage "
      "transcribed with transcribe_footage pass folder and file; for a video in a project pass "
      "projectId and sourceId (that project open in the editor). Page with startIndex until "
      "nextStartIndex is null. Empty or incoherent recognition alone does not prove there is no "
      "speech: compare the audio and the frames.",
      Json{{"file", typed("string")},
           {"folder", typed("string")},
           {"projectId", typed("string")},
           {"sourceId", typed("string")},
           {"startIndex", start_index()}},
      {}, get_source_transcript));
  records.push_back(handled_object_tool(
      "get_cleanup_guide",
      "Read Lumenquill's Clean Up method before planning cuts: how to judge which spoken words to "
      "cut (bad takes, false starts, production talk, self-corrections, stutters, fillers, "
      "padding, broken joins) and what to keep, with the exact marking format cut_words reads. "
      "The project must be open in the editor.",
      Json{{"projectId", typed("string")}}, {"projectId"}, get_cleanup_guide));
  records.push_back(handled_object_tool(
      "move_lines",
      "Move whole transcript lines (a sentence or a paragraph) to another place in the open "
      "project, picture and sound with them: the lines are split out at the pauses around them "
      "and their storyline clips move before beforeLine, or to the end when it is left out. "
      "marker is the revision marker line from get_transcript; fromLine, toLine (inclusive) and "
      "beforeLine are line numbers of that transcript, and the move is refused when the "
      "transcript changed since. Move whole thoughts only, and only when what is said calls for "
      "it. Each split and each clip move is an undo step; the reply says how many. Afterwards "
      "the transcript has a new revision: call get_transcript before any further edit.",
      Json{{"beforeLine", line_number()},
           {"fromLine", line_number()},
           {"marker", typed("string")},
           {"projectId", typed("string")},
           {"toLine", line_number()}},
      {"projectId", "marker", "fromLine", "toLine"}, move_lines));
  records.push_back(handled_object_tool(
      "cut_words",
      "Cut spoken words from the open project, removing them from the video. marks is the "
      "revision marker line from get_transcript, then only the lines with something to cut, each "
      "copied word for word with [[ ]] around the words to remove and an optional {reason}, as "
      "in \"12| So [[um]]{hesitation filler} we are building an app.\" Without apply it only "
      "previews: the applicable cuts with their keys, the refused lines and the words too short "
      "to take out of the video, each with the reason, the runs already cut. With apply true "
      "every applicable cut is made as one undo step, except the keys in skip. Changed lines and "
      "a stale marker are refused, not guessed; after a cut the transcript has a new revision, so "
      "call get_transcript before planning more. Cut words stay visible, struck through, where "
      "the user can restore them.",
      Json{{"apply", typed("boolean")},
           {"marks", typed("string")},
           {"projectId", typed("string")},
           {"skip", keys_to_skip()}},
      {"projectId", "marks"}, cut_words));
  records.push_back(handled_object_tool(
      "get_proofread_guide",
      "Read Lumenquill's Proofread method before proofreading: what to fix (misheard words, "
      "names, capitals, punctuation, apostrophes, hyphens) and what to keep (fillers, false "
      "starts, the speaker's grammar), with the numbered reply format proofread_transcript reads. "
      "The project must be open in the editor.",
      Json{{"projectId", typed("string")}}, {"projectId"}, get_proofread_guide));
  records.push_back(handled_object_tool(
      "proofread_transcript",
      "Correct transcription errors in the open project without moving any timing. fixes is the "
      "revision marker line from get_transcript, then only the lines that change, each rewritten "
      "in full after its own line number (\"12| ...\"); never merge or split line numbers. "
      "Without apply it only previews: each fix with its before and after text, key, any warning "
      "and the copies a duplicated clip shows, and the refused fixes with the reason. With apply "
      "true every offered fix except the keys in skip lands as one undo step and the words keep "
      "their timestamps; then call get_transcript again before any further edit.",
      Json{{"apply", typed("boolean")},
           {"fixes", typed("string")},
           {"projectId", typed("string")},
           {"skip", keys_to_skip()}},
      {"projectId", "fixes"}, proofread_transcript));
  records.push_back(handled_object_tool(
      "get_export_settings",
      "Describe what exporting the open project would write, with the resolved encoder, whether "
      "an encoder override is active, the available encoders when they were probed and the "
      "selected ProRes profile. Optional settings, the ones export_video takes, are previewed "
      "without being saved. The project must be open in the editor.",
      Json{{"projectId", typed("string")}, {"settings", export_settings()}}, {"projectId"},
      get_export_settings));
  records.push_back(handled_object_tool(
      "export_video",
      "Render the open project to a file as the Export button does; the user sees the progress "
      "in the Export dialog. settings may choose a videoEncoder from "
      "get_export_settings.availableVideoEncoders (null restores Auto) and a proresProfile "
      "(Proxy, LT, Standard or HQ); the others set the file, container, quality, resolution, "
      "loudness, subtitles, speed and the Advanced options (videoCodec, audioCodec, rateControl, "
      "qualityNumber, videoBitrateMbps, audioBitrateKbps, sampleRate, channels). They are checked "
      "against the format and the available encoders and saved to the project like an edit in "
      "the dialog; an existing file is refused unless overwrite is true. Check "
      "get_export_settings first and confirm the destination with the user. Returns at once: "
      "follow export_status.",
      Json{{"overwrite", typed("boolean")},
           {"projectId", typed("string")},
           {"settings", export_settings()}},
      {"projectId"}, export_video));
  records.push_back(handled_object_tool(
      "export_status",
      "Report the open project's export: rendering (fraction, stage, seconds written, speed), "
      "done (output path and size in bytes), failed (error), cancelled or idle. waitSec (0 to "
      "50) waits while it renders and returns early when it ends; call again until done or "
      "failed.",
      Json{{"projectId", typed("string")}, {"waitSec", wait_sec()}}, {"projectId"}, export_status));
  records.push_back(handled_object_tool(
      "remove_word_gaps",
      "Remove the pauses between transcribed words longer than thresholdSec, like the "
      "transcript's Remove word gaps; needs a transcript, and the breathing room kept around "
      "words follows Lumenquill's settings. Without apply it previews how many pauses and "
      "seconds would go, with each pause's place on the timeline; with apply true they are cut "
      "as one undo step.",
      Json{{"apply", typed("boolean")},
           {"projectId", typed("string")},
           {"thresholdSec", Json{{"maximum", 30}, {"minimum", 0.1}, {"type", "number"}}}},
      {"projectId", "thresholdSec"}, remove_word_gaps));
  records.push_back(handled_object_tool(
      "find_silences",
      "Measure the sound of the project's first file for silence, like the Silence panel, which "
      "this opens in the editor so the user sees the proposed removals; works without a "
      "transcript. settings are saved as the panel's: thresholdDb -60 to -20 (quieter is "
      "silence), minSilenceSec 0.2 to 10 (the shortest pause worth removing), "
      "ignoreNoisesShorterThanSec 0 to 3 (coughs and clicks inside a silence), "
      "keepAfterSpeechSec and keepBeforeSpeechSec 0 to 3 (silence kept around speech). "
      "Measuring long files takes a while: waitSec (default 20, max 50) waits for it, and status "
      "\"analysing\" means call again. When ready it lists each silence (id, times in the file "
      "and on the timeline, duration), the total that would go and the clip count afterwards.",
      Json{{"projectId", typed("string")},
           {"settings", silence_settings()},
           {"waitSec", wait_sec()}},
      {"projectId"}, find_silences));
  records.push_back(handled_object_tool(
      "remove_silences",
      "Remove the silences find_silences listed, like the Silence panel's Confirm: the clips are "
      "split around them as one undo step; skip lists the ids of silences to keep. Call "
      "find_silences first, and again before removing if its settings change.",
      Json{{"projectId", typed("string")}, {"skip", keys_to_skip()}}, {"projectId"},
      remove_silences));
  return records;
}

}  // namespace lq::agent

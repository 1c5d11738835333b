// The footage tools' records: orientation_sheet, the four that keep the analysis
// (record_orientation, record_brief, get_footage_analysis, save_footage_analysis) and the five
// look tools sample_frame, clip_filmstrip, compare_clips, find_similar_clips and contact_sheet, in
// catalog order.
#include <initializer_list>
#include <string>
#include <utility>

#include "media/similarity.h"
#include "tools/catalog.h"
#include "tools/footage/footage_analysis_tools.h"
#include "tools/footage/look_tools.h"
#include "tools/footage/orientation_tools.h"
#include "tools/schema.h"

namespace lq::agent {

namespace {

// The video address: folder and file, or projectId and sourceId.
Json video_address() {
  return Json{{"file", typed("string")},
              {"folder", typed("string")},
              {"projectId", typed("string")},
              {"sourceId", typed("string")}};
}

ToolRecord orientation_sheet_entry() {
  return handled_object_tool(
      "orientation_sheet",
      "The first look at a footage folder, for every kind of footage (create_talking_project "
      "refuses until it is done, for talking footage too). Shows every video on its own row with "
      "its two most detailed moments, each as filmed, turned clockwise, turned counterclockwise "
      "and turned upside down, five videos per page (follow nextStartIndex to the end), so you "
      "pick the turn that makes each picture look natural instead of asking whether it looks "
      "upright; the reply's question lists the cues. The file's shape alone cannot tell: a phone "
      "held sideways records a landscape scene as a portrait file and the reverse, one held "
      "upside down keeps its shape, and rows marked suspect are where sideways phones hide. For "
      "orientation only (use clip_filmstrip at full size for subject, shot type and scene); "
      "record_orientation accepts verdicts only for videos shown here.",
      {{"folder", typed("string")}, {"startIndex", start_index()}}, {"folder"}, orientation_sheet);
}

void add_footage_analysis_entries(ToolRecords& records) {
  Json turn{{"anyOf", Json::array({{{"enum", Json::array({0, 90, -90, 180})}, {"type", "integer"}},
                                   {{"enum", Json::array({"uncertain"})}, {"type", "string"}}})}};
  Json check{
      {"properties",
       {{"evidence", typed("string")}, {"file", typed("string")}, {"turn", std::move(turn)}}},
      {"required", Json::array({"file", "turn"})},
      {"type", "object"}};
  records.push_back(handled_object_tool(
      "record_orientation",
      "Records an orientation verdict for every video after you have paged "
      "orientation_sheet through the folder. A turn is 0 (as filmed), 90 (clockwise), -90 "
      "(counterclockwise), 180 (upside down) or \"uncertain\" when no cue decides. "
      "Evidence is required for every numeric verdict, 0 included: the visible cue that "
      "rules out the other turns, above all 180 for overhead shots; an uncertain answer "
      "saves no verdicts, so inspect more moments or ask the user which way is upright, "
      "then retry. The verdict gives each clip its true shape while the footage is never "
      "changed; the look tools show each clip turned by its verdict (if one still looks "
      "wrong, call this again), and create_edit_project, import_folder and "
      "apply_visual_plan refuse videos without a verdict.",
      {{"checks", {{"items", std::move(check)}, {"type", "array"}}}, {"folder", typed("string")}},
      {"folder", "checks"}, record_orientation_tool));

  records.push_back(handled_object_tool(
      "record_brief",
      "Only for when the user corrects what the footage is or which clips to transcribe: "
      "scan_folder records the brief itself from listening to the clips. contentType is "
      "\"talking\" (mostly the user talking, edited from the words), \"nonverbal\" (mostly no "
      "talking) or \"hybrid\" (a mix). Talking and hybrid footage is always transcribed; hybrid "
      "and nonverbal footage transcribe only the clips in which scan_folder heard talking, unless "
      "transcribeAll is true (the user wants every clip transcribed); for nonverbal footage "
      "transcribe false (the user wants nothing transcribed) always wins. note keeps what the "
      "user said; a brief from record_brief is the user's, and later scans leave it in place. For "
      "talking footage the next steps are the orientation check (orientation_sheet, "
      "record_orientation) and then create_talking_project.",
      {{"contentType", string_enum({"talking", "nonverbal", "hybrid"})},
       {"folder", typed("string")},
       {"note", typed("string")},
       {"transcribe", {{"type", "boolean"}}},
       {"transcribeAll", {{"type", "boolean"}}}},
      {"folder", "contentType"}, record_brief));

  records.push_back(handled_object_tool(
      "get_footage_analysis",
      "Reads the analysis saved beside a footage folder, in its hidden \".lumenquill\" folder: "
      "the brief (what the user said the footage is), each video's note with its state "
      "(\"current\"; \"changed\", when the file differs from the one analyzed; \"new\", when it "
      "has no note yet), whether it passed the orientation check (orientationChecked) and was "
      "viewed through its end (viewedThroughEnd), how far it is transcribed (transcript: "
      "\"done\", \"partial\", \"none\", \"changed\", \"noAudio\"), notes for files no longer "
      "there, and the master sequence. Call it before analyzing a folder and analyze only clips "
      "that are new or changed. Pages 50 clips at a time; follow nextStartIndex.",
      {{"folder", typed("string")}, {"startIndex", start_index()}}, {"folder"},
      get_footage_analysis));

  records.push_back(handled_object_tool(
      "save_footage_analysis",
      "Saves shared preparation beside the raw footage so that later sessions reuse it. clips "
      "holds per-source notes keyed by plain file name, merged into what is saved (a field set to "
      "null is cleared); sequence is the master sequence and replaces the saved one; "
      "expectedUpdatedAt from get_footage_analysis rejects concurrent changes. Lumenquill shows "
      "unusableReason, duplicateReason and the deadTime reasons to the user beside the clip and "
      "shows each note once it is saved, so save each clip's note as soon as you finish that "
      "clip, before opening the next. A sequence covers one orientation group of the folder (its "
      "shape is read from its clips' orientation checks, and each group has its own); "
      "confirmed:true is refused until every video in the folder has a current note and was "
      "viewed through its end and every video not excluded (usable false or duplicateOf) is in a "
      "scene, and, unless the order is story, while clips with a recording time are out of that "
      "order. For a sequence in story order the reply carries non-blocking sequenceWarnings (for "
      "example a buried entrance, an empty opener, a wide hall pan filed as a food close-up): "
      "re-check each with clip_filmstrip or sample_frame before confirming. orientationCheck is "
      "written by record_orientation only.\n\n"
      "Note fields: captureTime, scene, subject, shotType (sign, wide, medium, close-up, action, "
      "crowd, screen), cameraMotion (static, pan, walk, handheld), people (true or false), "
      "evidence (a list of {second, observation} taken from the full-size filmstrip and from the "
      "mandatory head (about 0.2 s) and tail (about the duration minus 0.3 s) samples of "
      "sample_frame, never from the orientation thumbnails), lighting, speechRole, "
      "speechSummary, transcriptionCoverage, usable (true or false), unusableReason, handling "
      "(must state the result of the head and tail edge check, for example that the head is "
      "clean or that a finger covers the lens from 0 to 1.5 s, and that the tail is clean or that "
      "a stop-press tilt takes the last 0.8 s), deadTime (a list of start, end and reason triples "
      "in seconds that must hold every obstructed or wobbling edge range; the reason is a few "
      "plain words such as \"Finger over the lens\"), bestPassage (start and end; it must start "
      "after a blocked head and end before a wobbling tail), actionPassages (a list of start and "
      "end pairs), duplicateOf (on an excluded duplicate or retake: the kept file) with "
      "duplicateReason, and notes.\n\n"
      "Sequence fields: scenes (a list of {name, clips: a list of files, note}), order "
      "(\"recorded\", the default: recording order, oldest to newest; or \"story\": only an "
      "order that the user asked for, or footage with no recording times), userRequest "
      "(required for story order when any clip has a recording time: the user's words asking "
      "for that order), moves (a list of {file, reason}) and confirmed (true only after the user "
      "answered the checkpoint: which clips to use and what to make).",
      {{"clips",
        {{"items",
          {{"properties", {{"file", typed("string")}}},
           {"required", Json::array({"file"})},
           {"type", "object"}}},
         {"type", "array"}}},
       {"expectedUpdatedAt", {{"type", "integer"}}},
       {"folder", typed("string")},
       {"sequence", {{"type", "object"}}}},
      {"folder"}, save_footage_analysis_tool));
}

void add_look_entries(ToolRecords& records) {
  Json sample = video_address();
  sample["second"] = typed("number");
  Json filmstrip = video_address();
  filmstrip["startIndex"] = start_index();
  filmstrip["workflowId"] = typed("string");
  records.insert(
      records.end(),
      {
          handled_object_tool(
              "sample_frame",
              "Returns one frame of a video as an image, decoded exactly and frame-accurate. Name "
              "the video by folder and file (a video of a footage folder; analysis needs no "
              "project) or by projectId and sourceId (a video of an existing project). The "
              "mandatory edge check during analysis samples every clip at about 0.2 s and at about "
              "its duration minus 0.3 s, to catch a finger over the lens at the head and a "
              "stop-press tilt or shake at the tail, then inward (0.9 s, 1.5 s) until the picture "
              "is stable. Also use it at several times to judge motion and exact trim points, "
              "which the filmstrip cannot prove.",
              std::move(sample), {}, sample_frame),
          handled_object_tool(
              "clip_filmstrip",
              "Shows one video as a single ordered filmstrip at the frame interval of the saved "
              "Nonverbal video method (by default one frame per second, each frame "
              "keyframe-nearest "
              "so transients are skipped); videos up to three seconds long get at least three "
              "samples. Name the video by folder and file or by projectId and sourceId. Call again "
              "with nextStartIndex until it is null: the server records what was viewed, and later "
              "steps refuse clips not viewed through their end. Inspect the whole video before "
              "choosing usable passages, then always sample the head (about 0.2 s) and the tail "
              "(about the duration minus 0.3 s) with sample_frame: the filmstrip cannot prove "
              "clean "
              "edges and misses finger blocks and stop-press wobbles. Each frame carries "
              "approxSecond and its byte size, with a motionHint (a proxy from the spread of frame "
              "sizes, never proof of motion); clips over 10 seconds are marked longClip and need "
              "distinct start and end passages verified in motion.",
              std::move(filmstrip), {}, clip_filmstrip),
          handled_object_tool(
              "compare_clips",
              "A near-duplicate check by eye: 2 to 6 videos as rows of per-second frames (at the "
              "saved method's interval), aligned so each column is the same second in every row, "
              "each frame on the keyframe nearest that second (frame-exact when a clip's keyframes "
              "are far apart). Name the videos by folder and files (plain file names) or by "
              "projectId and sourceIds. Use it on every candidate group before dropping a clip, "
              "and follow nextStartSecond until the longest clip is covered: a clip is a "
              "near-duplicate only if no column shows anything the others lack. The same static "
              "subject filmed twice from the same place with only a slight zoom or reframe counts "
              "as a duplicate when the kept clip shows every text and detail the other shows: keep "
              "the single best take and record the other as duplicateOf it.",
              {{"columns", {{"maximum", 12}, {"minimum", 4}, {"type", "integer"}}},
               {"files", string_array(2, 6)},
               {"folder", typed("string")},
               {"projectId", typed("string")},
               {"sourceIds", string_array(2, 6)},
               {"startSecond", {{"minimum", 0}, {"type", "number"}}},
               {"workflowId", typed("string")}},
              {}, compare_clips),
          handled_object_tool(
              "find_similar_clips",
              "Near-duplicate candidates by measurement: fingerprints every sampled frame (at the "
              "saved method's interval) of each video and scores, for every pair, the share of one "
              "clip's frames that also appear in the other, in any order. Pass folder (every video "
              "in it, or files for a subset) or projectId (sourceIds for a subset). Returns "
              "candidate groups of any size with pairwise scores; near-black or flat frames are "
              "ignored and reported, and dark footage tends to look alike and can add candidates. "
              "The result is evidence, not a verdict: confirm every group with compare_clips "
              "before dropping anything, and since the measure misses zoom and exposure retakes, "
              "empty groups never mean there are no duplicates, so also build candidates from "
              "scene notes (same sign, subject and place) and confirm them the same way. Decodes "
              "keyframes only (about 30 s for 180 phone clips).",
              {{"files", string_array(0)},
               {"folder", typed("string")},
               {"maxMinutesApart",
                {{"description",
                  "Only pair clips filmed within this many minutes of each other (default 3; 0 for "
                  "no limit)."},
                 {"minimum", 0},
                 {"type", "number"}}},
               {"projectId", typed("string")},
               {"sourceIds", string_array(0)},
               {"workflowId", typed("string")}},
              {}, find_similar_clips),
          handled_object_tool(
              "contact_sheet",
              "Shows up to 20 videos in one ordered image, each sampled at a keyframe near its "
              "midpoint: a footage folder's videos in capture order (folder) or a project's "
              "(projectId). For more, use startIndex 0, 20, 40 and so on.",
              {{"count", {{"maximum", 20}, {"minimum", 1}, {"type", "integer"}}},
               {"folder", typed("string")},
               {"projectId", typed("string")},
               {"startIndex", start_index()}},
              {}, contact_sheet),
      });
}

}  // namespace

ToolRecords footage_tool_records() {
  ToolRecords records;
  records.push_back(orientation_sheet_entry());
  add_footage_analysis_entries(records);
  add_look_entries(records);
  return records;
}

}  // namespace lq::agent

#include "footage_catalog.h"

#include <string>

#include "catalog_schema.h"

namespace lq::agent {

namespace {

const Json kString = {{"type", "string"}};
const Json kNumber = {{"type", "number"}};

Json entry(std::string name, std::string description, Json properties) {
  return tool_entry(std::move(name), std::move(description),
                    {{"properties", std::move(properties)}, {"type", "object"}});
}

Json string_list(int min_items = 0, int max_items = 0) {
  Json list{{"items", kString}, {"type", "array"}};
  if (min_items > 0) list["minItems"] = min_items;
  if (max_items > 0) list["maxItems"] = max_items;
  return list;
}

// The video address: folder and file, or projectId and sourceId.
Json video_address() {
  return Json{
      {"file", kString}, {"folder", kString}, {"projectId", kString}, {"sourceId", kString}};
}

}  // namespace

Json orientation_sheet_entry() {
  Json entry_json = entry(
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
      {{"folder", kString}, {"startIndex", start_index()}});
  entry_json["inputSchema"]["required"] = Json::array({"folder"});
  return entry_json;
}

Json look_tool_entries() {
  Json sample = video_address();
  sample["second"] = kNumber;
  Json filmstrip = video_address();
  filmstrip["startIndex"] = start_index();
  filmstrip["workflowId"] = kString;
  return Json::array({
      entry("sample_frame",
            "Returns one frame of a video as an image, decoded exactly and frame-accurate. Name "
            "the video by folder and file (a video of a footage folder; analysis needs no "
            "project) or by projectId and sourceId (a video of an existing project). The "
            "mandatory edge check during analysis samples every clip at about 0.2 s and at about "
            "its duration minus 0.3 s, to catch a finger over the lens at the head and a "
            "stop-press tilt or shake at the tail, then inward (0.9 s, 1.5 s) until the picture "
            "is stable. Also use it at several times to judge motion and exact trim points, "
            "which the filmstrip cannot prove.",
            std::move(sample)),
      entry("clip_filmstrip",
            "Shows one video as a single ordered filmstrip at the frame interval of the saved "
            "Nonverbal video method (by default one frame per second, each frame keyframe-nearest "
            "so transients are skipped); videos up to three seconds long get at least three "
            "samples. Name the video by folder and file or by projectId and sourceId. Call again "
            "with nextStartIndex until it is null: the server records what was viewed, and later "
            "steps refuse clips not viewed through their end. Inspect the whole video before "
            "choosing usable passages, then always sample the head (about 0.2 s) and the tail "
            "(about the duration minus 0.3 s) with sample_frame: the filmstrip cannot prove clean "
            "edges and misses finger blocks and stop-press wobbles. Each frame carries "
            "approxSecond and its byte size, with a motionHint (a proxy from the spread of frame "
            "sizes, never proof of motion); clips over 10 seconds are marked longClip and need "
            "distinct start and end passages verified in motion.",
            std::move(filmstrip)),
      entry("compare_clips",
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
             {"files", string_list(2, 6)},
             {"folder", kString},
             {"projectId", kString},
             {"sourceIds", string_list(2, 6)},
             {"startSecond", {{"minimum", 0}, {"type", "number"}}},
             {"workflowId", kString}}),
      entry("find_similar_clips",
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
            {{"files", string_list()},
             {"folder", kString},
             {"maxMinutesApart",
              {{"description",
                "Only pair clips filmed within this many minutes of each other (default 3; 0 for "
                "no limit)."},
               {"minimum", 0},
               {"type", "number"}}},
             {"projectId", kString},
             {"sourceIds", string_list()},
             {"workflowId", kString}}),
      entry("contact_sheet",
            "Shows up to 20 videos in one ordered image, each sampled at a keyframe near its "
            "midpoint: a footage folder's videos in capture order (folder) or a project's "
            "(projectId). For more, use startIndex 0, 20, 40 and so on.",
            {{"count", {{"maximum", 20}, {"minimum", 1}, {"type", "integer"}}},
             {"folder", kString},
             {"projectId", kString},
             {"startIndex", start_index()}}),
  });
}

}  // namespace lq::agent

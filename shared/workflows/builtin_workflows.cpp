#include "builtin_workflows.h"

#include <string>

#include "text/unicode_text.h"

namespace lq::workflows {
namespace {

constexpr std::string_view kBuiltinDocument = R"({
  "version": 1,
  "workflows": [
    {
      "id": "nonverbal-highlights",
      "name": "Nonverbal video",
      "kind": "visual",
      "description": "Analyze every clip, report which ones to use and why, then make a normal edit or a shorter Highlights version, whichever you choose.",
      "settings": {
        "captureOrder": "embedded-then-filename",
        "sampleIntervalSec": 1,
        "maxFirstPassFrames": 24
      },
      "updatedAt": 0
    },
    {
      "id": "talking-video",
      "name": "Talking video",
      "kind": "talking",
      "description": "Edit the way a transcript-based video editor works: every clip in recording order, transcribe, then make a normal edit by the words or a shorter Highlights version, whichever you choose.",
      "settings": {},
      "updatedAt": 0
    }
  ]
}
)";

constexpr std::string_view kNonverbalInstructions =
    R"(Use this method for footage without a speech-led story: trips, events, days out. The order of work is fixed: analyze every clip (get_editing_guide, part "Analyze the clips") -> the checkpoint, where the user chooses what to make -> plan it with the rules below -> make it -> check -> report. Nothing goes on the timeline until the user has answered the checkpoint; create_edit_project then makes the edit in the project that start_folder_project opened. If the user asks only for a raw import, use import_folder and stop.

There are two things to make. The normal edit keeps every worthwhile moment and trims only the bad parts; call it the edit or a normal edit, never Full, a mode or an approach. Highlights is a shorter, stricter version made from the same sequence. The user picks at the checkpoint; never pick for them. When the user tells you to choose, make the normal edit. Whether to transcribe comes from the speech check of scan_folder ("Analyze the clips" says how to record the sound); where clips are transcribed, read their transcript for announcements, presentations and other speech worth keeping.

1. What to leave out.
- A clip is unusable only when, after full review, it has no worthwhile picture, sound, information or story context: black footage, a covered lens, a fully blurred accidental recording.
- A dim, static, plain or sign shot may still be useful; never leave a clip out merely for being weak or slow.
- A clip may be left out as redundant when a better clip covers everything it adds, even if the framing differs slightly. A clearly different framing, angle, distance, moment or return visit is normally worth keeping.
- Never exclude from scores, notes or one frame alone.
- If audio may carry unique value and could not be reviewed, say so at the checkpoint.
- Every clip left out goes on the checkpoint's not-using list with its reason, so that the user can put it back.

2. Order.
- Use recording order, oldest to newest, as step 5 of "Analyze the clips" says, with that step's two exceptions (no clip has a recording time, or the user asks for a different order) and its story order.
- If get_footage_analysis already returns a confirmed sequence that covers every clip used, reuse it.

3. Plan what the user chose.
- Keep the master sequence's order; the server refuses an edit that breaks recording order unless the sequence is in story order.
- Record the chosen source-local windows in a plan file (one or more per clip) and sum them with a script, never by guessing.
- The normal edit keeps everything engaging and cuts only the bad parts. Every clip used gives at least one passage, and no passage exists merely to fill time. A long clip may give several: leave out dull stretches in the middle as well as at either end, and resume when new action or imagery begins.
  - (a) Start each passage at its first stable frame, with the subject already framed and sharp (text readable, hand on the subject), not at the press of the record button. For a grab or reach, start 0.2-0.5 s before contact and cut the raise and search.
  - (b) Meaningful action and camera movement that the filmer meant (a pan, tilt or walk) run from that start until they stop. Never shorten a pan or move to meet a runtime. After a pan or move stops, hold the shot at least 1 second and up to about 3, longer only while action still happens in the settled view.
  - (c) A static shot, or any stretch where nothing new happens, holds roughly 2-3 seconds (up to about 5 only when text needs reading or detail earns it), then is cut.
  - (d) Trim shake, searching, lowering, finger or lens blocks at the head, stop-press tilt or shake at the tail, obstructions, empty frames and genuinely dull stretches. When pacing feels slow, trim heads before tails, checking the first 1-2 s for wobble, searching, raising, or blocks flagged in the clip notes' "handling/deadTime".
  - (e) When a filmstrip of one frame a second cannot prove the exact cut point, make the cut tight and flag the join for review in Lumenquill rather than keeping extra seconds.
- Highlights, the stricter version, uses the same sequence and notes and picks out only the most interesting moments. It may leave out clips or whole scenes and holds shots for shorter, while the story still reads and the order stays the same.
  - Aim at the user's target length or purpose, prefer complete action over an exact runtime, and say so when the footage cannot honestly fill it.
  - Do not invent further versions or fixed keep percentages.

4. Make it, check and report.
- Before cut points are final, review the chosen passages in motion and listen to their relevant sound wherever playback is available, above all around the start and end of movement.
- Create the project once with create_edit_project from its ordered {file, in, out} windows (apply_visual_plan for an existing project).
- Read the timeline back (get_timeline) and verify its clip count, order and duration against the plan.
- Play every join when playback is available. When it is not, mark the joins as unverified and make no claim that motion or audio was reviewed.
- Keep the report brief: the project name, its length against the raw footage, anything that changed from the checkpoint, and in one line what was not watched or heard through.
- When an export is requested, verify that the file exists and that its duration matches the plan.
)";

constexpr std::string_view kTalkingInstructions =
    R"(Use this method when speech drives the story: talking footage, or mixed footage led by speech. A talking video is edited from its words, as in a transcript-based editor, never by looking at the pictures. There is no visual review, no clip notes and no clip sequence to confirm; the server does not ask for them. Mixed footage led by speech first takes the analysis of get_editing_guide part "Analyze the clips", keeps its clips in recording order like every edit, then plans its passages with these rules, keeping its meaningful visual and sound passages; make it with create_edit_project after the checkpoint.

There are two things to make. The normal edit keeps every complete useful thought and trims the rest; call it the edit or a normal edit, never Full, a mode or an approach. Highlights keeps only the strongest statements. The user picks at the checkpoint; never pick for them.

1. Make the project.
- For talking footage, create_talking_project {folder} puts every clip on the timeline whole, oldest to newest by recording time, while the folder's other videos wait in the media pool without being placed.
- A folder that mixes shapes needs one project per shape; ask the user which they want.
- Then run transcribe_project in the new project and follow transcription_status {projectId} until it is done.

2. Read the transcript.
- Read it with get_transcript, paging long ones.
- Proofread recognition errors with get_proofread_guide and proofread_transcript without changing what was said.
- Tell true retakes (the same line said again, usually better the last time) apart from complementary lines that only sound alike.

3. Keep the order.
- The clips stay in recording order, oldest to newest, the order the user filmed them.
- Do not move clips or lines on your own judgement: a thought picked up again later, a retake or an intro filmed last stays where it was recorded, where the user spots it and moves it.
- Move sentences or paragraphs only when the user asks, whole ones, never parts of one.

4. The checkpoint (get_editing_guide part "The checkpoint").
- Present what is not used: clips with nothing worth keeping, or clips that are wholly retakes of a clearer clip.
- Present what a normal edit would trim: false starts, retakes, filler, dead air and long word gaps.
- For Highlights, suggest a length and the main points it keeps.
- For mixed footage the user's answer confirms the sequence; save it with confirmed:true after applying any corrections.
- If the user wants both versions, run duplicate_project first and edit each copy.

5. Plan what the user chose.
- The normal edit keeps every complete useful thought and meaningful pause, and removes false starts, retakes (keeping the clearest complete delivery), filler, avoidable word gaps and dead air, only where the result sounds natural.
- Highlights keeps the same order and only the strongest statements for the user's length, audience, theme or pace, with enough setup for each conclusion. A duration target guides the selection rather than forcing clipped sentences.

6. Edit by text.
- Make cuts with cut_words: preview, then apply what the user chose.
- Move a sentence or paragraph only when the user asked, with move_lines (its line numbers and the line it should come before, bound to the transcript's revision marker).
- Then run remove_word_gaps only where it keeps a natural breath and cadence.
- If a planned change has no suitable tool, say so instead of claiming it happened.
- Read the timeline and transcript back, verify the order, the kept words and the duration, and listen to every join before export.
- Keep the report brief: the edit's length against the raw footage, anything that changed from the checkpoint, and in one line what was left unchecked.
)";

}  // namespace

Result<Json> builtin_workflows() {
  Json document;
  try {
    document = Json::parse(kBuiltinDocument);
  } catch (const Json::parse_error& error) {
    return Failure{error.what()};
  }
  const auto workflows = document.find("workflows");
  if (workflows == document.end() || !workflows->is_array()) {
    return Failure{"Default workflows are invalid"};
  }
  for (Json& workflow : *workflows) {
    const auto id = workflow.is_object() ? workflow.find("id") : workflow.end();
    if (!workflow.is_object() || id == workflow.end() || !id->is_string()) {
      return Failure{"Default workflows are invalid"};
    }
    if (*id == kTalkingId) {
      workflow["instructions"] = std::string(trim_white_space(kTalkingInstructions));
    } else if (*id == kNonverbalId) {
      workflow["instructions"] = std::string(trim_white_space(kNonverbalInstructions));
    } else {
      return Failure{"Default workflows are invalid"};
    }
  }
  return document;
}

const SupersededTexts& superseded_nonverbal_texts() {
  static const SupersededTexts texts;
  return texts;
}

const SupersededTexts& superseded_talking_texts() {
  static const SupersededTexts texts;
  return texts;
}

}  // namespace lq::workflows

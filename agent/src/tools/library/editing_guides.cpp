#include "tools/library/editing_guides.h"

#include "common/helpers.h"
#include "text/unicode_text.h"

namespace lq::agent {

const std::string_view kMakeVideoGuide = R"guide(# Make a video with Lumenquill

Use this guide for a whole edit from raw footage: review a folder of clips, pick and trim the good parts, and assemble them into a video, or rebuild the entire sequence of an existing project. It is not for single changes, or for a handful of clips the user wants assembled as they say: those go by the tasks guide (get_editing_guide part "tasks"), with no folder and no questions about the footage.

The user's request sets where you stop: a report on the footage only, the clips put in order only, or one or several finished versions. Steps marked [enforced] are checked by the tools: a later tool refuses until the step is done, and its error says what is missing.

Ask only the questions this guide asks, one at a time, and wait for each answer. Do all the work between them without asking.

1. Footage. You need the absolute path of a folder that holds only this video's clips; every clip in it gets reviewed. For an existing project, open_project, then inspect_project, and edit it in place (step 7, existing project). Lumenquill must stay open the whole time.

2. What the footage is [enforced]. Run scan_folder on the folder. It classes the footage as talking, no talking or mixed, and picks the clips to transcribe. Never ask the user about this: pass the finding on in one line, the way the reply's "next" words it. When clips need transcribing, start transcribe_footage right away and keep working while it runs. Call record_brief only when the user corrects the finding. Straight after, for every kind of footage, call start_folder_project {folder}. If the open project already holds an edit, choose "new" or "open" from the user's wording, or else ask one short question.

3. Orientation [enforced; every kind of footage, talking too]. Page orientation_sheet over the folder to its end and call record_orientation with a verdict for each video. Turning is done in the project, never to the files. One video is made per shape (Horizontal, Vertical, Square). A clip of a minority shape is listed as not used at the checkpoint; if the user insists on it, add it after the edit with add_to_timeline, trim it, and set_clip_framing Fit with Blurred background.

4. Talking footage switches to the Talking video method: list_workflows, then get_workflow for it. Then create_talking_project, transcribe_project, read the transcript, hold the checkpoint, and edit by the words. Skip step 5.

5. Look at every clip [enforced; no talking and mixed]. Follow the analysis guide "Analyze the clips", which comes with the reply of scan_folder (and again through get_editing_guide part "analysis"). Work from the folder and save one note per clip.

6. Checkpoint. Follow the checkpoint guide below. For no-talking and mixed footage, save the user's answer as the sequence with confirmed:true [enforced].

7. Make it [enforced]. Plan by the matching method: Nonverbal video for footage with no talking; for mixed footage, the method of whatever drives the story. A new video: create_edit_project {folder, selections} for each version asked for. The first version fills the project from step 2; each later version is a new project with its own name. An existing project: apply_visual_plan replaces the main track. Afterwards check the timeline (get_timeline) and report briefly.

8. Next. Offer in one line: export, the other version, or a review in Lumenquill, and titles where the tasks guide's "Offer titles" applies. Further changes go step by step with the timeline tools (tasks and titles guides). Rebuild in full (apply_visual_plan, or create_edit_project for another version) only for a different edit. Before any export, call get_export_settings and have the user confirm the destination.

Coverage: transcribe_footage covers the folder's whole files; transcribe_project covers only the parts on the project's timeline.
)guide";

const std::string_view kCheckpointGuide = R"guide(# The checkpoint

The checkpoint is the one point where the user decides what to make: after every clip is analysed (for talking footage, after the transcript is read and proofread) and before anything is cut.

When to skip it. A request that merely sounds complete is no reason to skip. Skip only when the user has already named the result and has nothing open. Phrases that hand the choice to you ("You choose", "just make it", "don't ask me") also skip it: make the normal edit, and mention that Highlights or another version is one message away. Clips left out only for their shape, and clips turned upright, are still named in two short lines and confirmed before anything is made.

The report: one brief, friendly message without jargon, with file names only where they are needed and no plan clip by clip, in this order:
1. How many clips there are and their total raw duration.
2. The clips to leave out, each by file name with a few words of reason, or "I'd use all of them."
3. The clips to use: how many, their untrimmed duration, and one line naming the clips turned upright.
4. The order: as filmed, oldest first; clips without a date last, by file name; with no dates at all, arranged by content.
5. Uncertainties, one line each, only when there are any.
6. The question: two or three choices that fit, and room for the user's own idea. A normal edit: the flaws found are named and trimmed, every good moment is kept, and the rough length is given when known. Highlights: the best moments only, at a length that suits the footage (often under a minute for vertical footage), and the user is invited to set one. Or whatever the user describes. Offer keeping the clips untrimmed only when trimming gains little or the user wants to trim.

After the answer: apply the user's corrections. A move the user asks for sets the sequence's order "story", with their words in userRequest. Save with confirmed:true (no-talking and mixed footage). Two versions mean two projects. Then plan and make the video without asking again, and report the project's name, its length next to the raw footage's, and one line on what could not be checked by eye or ear (joins, motion, sound).
)guide";

const std::string_view kHelpGuide = R"guide(# Help the user get started

When the user asks "what can I do?", "how does this work?" or "any ideas?", answer for this user, from what you know: the open project, their recent projects, what they have said. Give three or four ways and ideas that fit them, never the full list. Phrase each as something the user can say or do, plainly and without tool names, and close with a question about what they want.

## Ways to start

- **Let me edit it for you.** Put the clips for one video in a folder and share its path. You build the project, review every clip, recommend what to use, then make the cut the user chooses.
- **Work on a project you have.** Open one of their projects and make the changes they ask for, one at a time or all at once.
- **Build it together.** Start a new project, fill it from the files or the folder they name, in their order, then go on step by step.
- **Record something new.** The screen or camera recorder, or a voiceover over their video.

## Ideas, by kind of video

- **Talking to the camera:** "Remove the ums and the long pauses." "Add captions." "Cut it down to one minute."
- **A trip or an event:** "Make a two-minute video of the best moments." "Put the clips in the order I filmed them." "Add the names of the places."
- **Interview or podcast:** "Cut the parts where we go off topic." "Even out the voices."
- **Tutorial or screen recording:** "Cut the mistakes and the waiting." "Add a title for each step."
- **Finishing touches:** "Add music under it." "Make the colours warmer." "Add a fade at the end."
- **Getting it out:** "Export it as an MP4." "Give me the sound only as an MP3." "Export the captions as SRT." "Save a frame as a thumbnail."
- **Safe experiments:** "Copy the project first, then try a shorter version." Every change can be undone.

## Teaching them to do it themselves

When the user wants to learn, teach with the controls Lumenquill shows, named the way the tool descriptions name them: the Inspector, the Split button, the Silence panel, the Export button. Or do it once for them and say which control did it.
)guide";

const std::string_view kTasksGuide = R"guide(# Work with the user, a step at a time

Users usually ask for one change, check it, then ask for the next. Follow that rhythm rather than a fixed plan of your own.

## The size of the job

- Do only what was asked; one request never implies others. Then give a short summary and end the turn.
- Ask a question only when a wrong guess would cost the user work; otherwise pick a sensible default and say which.
- Read only what the task needs: for one clip, get_timeline and that clip. Review the footage (scan_folder, orientation_sheet, filmstrips of every clip) only when the user wants clips chosen and trimmed.
- Reuse what you read earlier. Read again only after the user changed something or a tool refused because your view was stale.
- Several requests in one message: do them in order and report once.

## Each step

- Work on the project open in Lumenquill unless the user names another. When a tool refuses because the project changed, read it again (get_timeline or get_transcript) and repeat the step.
- Refer to clips by the ids and timeline seconds of get_timeline; edit the transcript by the line numbers and revision marker of get_transcript.
- Check the result from the cheapest way up: the tool's reply, then get_timeline, then capture_preview_frame for anything visible.
- Report in a line or two, with figures.
- Each change is one undo step.
- Export only when asked, after get_export_settings and a destination the user confirmed.

## Requests and their tools

- Tightening speech: transcribe_project when there are no words yet, then get_cleanup_guide with cut_words, or find_silences with remove_silences, or remove_word_gaps.
- Transcript and captions: get_proofread_guide with proofread_transcript; set_captions to burn captions in; export_subtitles for SRT or VTT files.
- Trimming and arranging: trim_clip_edge, trim_at, split_at, move_clip, delete_clips. On a transcribed project cut_words is often the most precise.
- Adding: add_media, then add_to_timeline (in sequence) or add_at_time (layered over the video); add_effect, insert_graphic, set_transitions, set_picture_transition.
- Text titles: read the titles guide first (get_editing_guide part "titles"), then add_text, set_text, set_text_animation.

## Offer titles

Once a whole video is built and still has no titles, check what it shows (footage notes, the transcript, or contact_sheet of the timeline) and offer titles in a single line that names what they would label, only where viewers gain from them: places, landmarks, artworks, people, products, steps, chapters. Never offer them for a brief clip of one obvious subject, for a video whose speech already says it, or after the user said no. Add nothing before the user agrees; then read the titles guide.

- Look and sound: set_clip_look, set_clip_framing (Fit, Fill or Blurred background), set_clip_crop, set_clip_speed, set_keyframes, set_clip_audio, normalize_clip_audio, sync_audio, start_audio_enhancement, start_background_removal, set_chroma_key.
- An opinion on a few clips: clip_filmstrip, sample_frame and get_source_transcript on those clips alone.
- Adding clips to an edit you built: add_media, add_to_timeline at the right spot, then trim. A clip of another shape gets set_clip_framing Fit with Blurred background.

## Make something new

- A new project: create_project, named for its content; set_canvas for the shape; add_media; add_to_timeline in the user's order (capture order by default); then step by step.
- A short piece from one long video: transcribe it, read it, and propose the moments (what each holds and how long it is) before cutting. Call duplicate_project first when the source project must stay untouched.
- Stills are placed like clips; set their duration with trim_clip_edge.
- Recording: open_recorder (screen or camera), open_voiceover (narration).
- When no tool fits, say so and offer the closest thing Lumenquill can do. Never claim a change you did not make.

Whole edits from raw footage and rebuilds of a full sequence go by get_editing_guide with no part.
)guide";

const std::string_view kTitlesGuide = R"guide(# Add text titles to a video

This guide covers any text over the picture: names of places, people or things, opening titles, chapter cards, quotes, dates, on one clip or many. Captions of the speech are set_captions instead. Plan all titles first (timing, wording, position, look, duration, animation) so the video keeps one style, then add them.

## 1. Look first

- get_timeline: the clips, their positions and any text already there.
- What is on screen: for edits made from a folder, the notes of get_footage_analysis; otherwise clip_filmstrip of the clips concerned, with the seconds each subject is visible; and get_transcript where people speak.
- Name only subjects you identified with confidence; otherwise ask or leave the title out, since "a wrong name is worse than none".

## 2. When and what

- Titles carry what viewers need and cannot see: the location, an important object, a person at their first appearance. Not every shot gets one.
- Put each title on the clearest shot that holds its subject long enough to read. When a sign carries the information, move it into a title on the subject itself.
- Propose title sets the user did not ask for first, one line each with the text and the moment. A single title the user named is simply added.
- Names: short, standard, spelled exactly with their accents, in title case, never sentences. A label is a name plus one detail line; place and chapter titles are one line. One format per kind of title.

## 3. Where

- Labels sit in the lower third, left-aligned, at the bottom left. Opening titles and chapter cards are centred, or in the lower third when the subject fills the middle.
- Move titles to the top left when the bottom holds the subject or burned-in captions, and to the bottom right when the subject is on the left.
- Side margins about 6% of the width; the text's bottom above about 92% of the height. Titles of one kind share their left edge and baseline.
- Positions x and y are the text's centre. For a left-aligned title, x = margin + half its width, with the width estimated as characters × fontSize times 0.54, in pixels of a 1920-wide frame (Montserrat). Check with capture_preview_frame and adjust x until the edges line up. A two-line title's y puts its bottom on the line of the one-line titles.

## 4. Look

- Backgrounds: a busy one gets a black box at about 55% opacity, padding about 34 by 20, corner rounding about 12, no shadow; a calm one white text with a drop shadow and no box; patchy bright and dark areas a drop shadow plus a thin dark outline of 2 to 3; a bold social style a thick outline; flat contrasting areas nothing.
- Fonts: a clean sans-serif (Montserrat, Inter) for labels, one family per video; a serif (Playfair Display) only for large opening or chapter titles.
- fontWeight (default 700): labels 600 to 800; 300 to 400 only for large calm titles on plain or dark areas; 900 for loud social titles.
- Sizes in pixels for a 1080-pixel short edge: labels 56 to 64, opening and chapter titles 80 to 110; one size and weight per kind. When the longest title would pass about 60% of the width on one line, shorten its words first, then shrink the whole kind.
- Multi-line titles style each line through ranges of characters (fontSizeRanges, fontWeightRanges, fontFamilyRanges, colorRanges). The lead line, usually the name, stands out from the support lines by two of: a support size about 0.7 of the lead (60 over 42); support weight 500 under a 700 lead (never below 400 at label size); near-white #ececec under white.
  - Use one font, except a serif title over a sans-serif line in large title cards (80 or more). Never two fonts in one line or more than two in a clip; a serif support line at label size is about 4 pixels larger.
  - A small line above the lead is about 0.6 of its size, weight 500 to 600. With three lines, both support lines share one style. Never split a one-line name.
  - Ranges count UTF-16 characters from the start, the end excluded, the line break included: after a nine-character first line the second starts at 10. The clip's own fontSize and fontWeight style the lead. Read get_timeline back afterwards.
- A tested combination on busy footage: Montserrat, the name Bold 60 white, the detail Medium 42 #ececec, a dark box.

## 5. How long

- Reading time = max(1.8 s, characters ÷ 17 + 0.4 s), over all lines. On screen = entrance + reading time + exit: about 2.7 s for a short place name, 3.5 to 4.3 s for a two-line label of 40 to 50 characters; no longer.
- Start about 0.3 s after the shot's cut and end at least 0.3 s before the next cut, while the subject is visible; never spill into another subject's shot.
- A shot too short: extend it with trim_clip_edge if the footage still shows the subject; else shorten the animations; else use another shot of the subject; else drop the title.
- Set a title's length with trim_clip_edge on the text clip (sourceTime counted from its sourceIn in get_timeline), and its start with move_clip_to_time.

## 6. Motion

- Normally one entrance and one exit per title, with set_text_animation for each edge.
- Calm, documentary or travel: Slide Reveal up, 0.4 to 0.5 s, Ease out; Blur, 0.6 to 0.8 s, for an opening title; exits Fade, 0.3 to 0.5 s, Ease in.
- Energetic or social: Pop or Slide in; Typewriter or Stagger only where the arrival of the words matters (a quote, a date).
- No entrance for a title that must be legible at once; no exit for one that ends with the video or a cut to black.

## 7. Check and report

- capture_preview_frame at the midpoint of each title: the right subject, the planned line breaks, nothing it names covered, aligned with its kind. For a lone title, also during its entrance and exit.
- Report the titles and their positions, the style and size, the durations, and any change to the edit made to fit them.
)guide";

const std::string_view kAnalysisGuide = R"guide(# Analyze the clips

This applies to no-talking and mixed footage, between the orientation check and the checkpoint. Work directly from the folder (the project from start_folder_project keeps an empty timeline until the checkpoint is answered) and without questions. When one folder holds several shapes, work one shape at a time, each with its own sequence; they share the folder and its notes file. Footage is never moved or rewritten. Reuse saved work: get_footage_analysis reports each clip's state (orientationChecked, viewedThroughEnd), and only new or changed clips are looked at again.

1. Inventory. For each clip, its full duration and recording time; overall, the number of clips and the raw duration. Order by the embedded recording time, then by timestamps in the file names, never by copy or import dates.

2. Watch each clip through to its end. The server tracks what you viewed and refuses to confirm a sequence, or to edit, over clips not viewed to their end.
- Filmstrip: clip_filmstrip (folder and file), paged until nextStartIndex is null. Scene, subject and shot type come from it, never from the orientation_sheet thumbnails. A frame that looks wrongly turned (see its turnNote) means record_orientation again for the folder and a fresh viewing.
- What one frame a second proves: content and broad change, not motion or exact cuts; motionHint is a hint only. A longClip (over 10 s) gets separate passages at its start and end for long walking pans; check motion in Lumenquill before final cut points.
- Edges: sample_frame each clip at full size at the head (about 0.2 s) and the tail (about the duration minus 0.3 s), adding 0.9 s and 1.5 s inward when an edge looks wrong. Clips of 3 s or less get at least three frames.
  - Head cues: a finger or hand over the lens, black or pocket footage, a lens cap, heavy blur, the wobble of raising the camera.
  - Tail cues: the tilt, shake, dip or pan of reaching for the stop button, lowering the camera, an incoming hand, sudden blur or darkening in about the final second.
  Sample bad edges further inward until clean. bestPassage begins after a bad head and ends before a bad tail; record each bad range in deadTime as [start, end, "reason"], with its cause in handling.
- Sound, as the brief says (from scan_folder, or from record_brief where the user corrected it). Untranscribed footage: record the speech coverage as checked with no talking when scan_folder heard none, else as intentionally unverified. Transcribed footage: transcribe_footage on the folder (with orientation for one shape), followed with transcription_status until done. When only talking clips are transcribed, record the clips labelled background, none or noSound as checked with no talking. Read every transcribed clip's get_source_transcript (folder and file) and its coverage. Record clips without audio. An empty transcript is no proof of silence. In an existing project, transcribe_project covers the timeline and transcribe_footage the rest of the folder.

3. Save each clip's note with save_footage_analysis right after its filmstrip and edge checks, before the next clip; the user sees it appear at once. A note holds: scene, subject, shot type (sign, wide, medium, close-up, action, crowd, screen), camera motion (static, pan, walk, handheld), whether people are visible, lighting (daylight, dusk, night, indoor); evidence [{second, observation}] citing filmstrip seconds and the head and tail sample_frame seconds; the shot's strength, useful speech or action, and source-local ranges (bestPassage, actionPassages); handling with both edge results, and deadTime with every obstructed or shaky range; audio and transcript coverage; uncertainty. The deadTime reasons, unusableReason and duplicateReason are shown to the user: a few plain words per range, one short sentence per excluded clip. Set usable:false (with unusableReason) only when a clip offers no useful picture, speech or sound. In story order the save reply carries sequenceWarnings, which do not block: re-check each with clip_filmstrip or sample_frame, then act on it or dismiss it.

4. Duplicates, retakes and redundant clips come from find_similar_clips, the scene notes and the meaning of the transcript. An empty result proves nothing (retakes that differ in zoom or exposure escape the measure), so add the same-subject pairs from the notes, and confirm every group by eye with compare_clips over its length. Likeness of picture alone never discards a talking take. A different framing or a return visit stays when it adds something. The same still subject shot twice from one spot with only a slight zoom or reframe is a duplicate when the kept take shows every text and detail of the other: keep the best, and mark the other duplicateOf it, with duplicateReason. Files are never deleted.

5. Order. Save a single master sequence of all recommended clips in recording order, oldest first, with confirmed:false, and do not second-guess it. Never move clips for their picture content; scene names only label runs of adjacent clips. Undated clips keep their scan_folder position after the dated ones, by file name. The server refuses to confirm a sequence, or to make an edit, that breaks recording order. Use story order only when the user asks for it or when no clip is dated: save it with order "story", the user's request in userRequest (story order over dated footage is refused without it) and each move as {file, reason} in moves. Settle story order in three tiers, each deciding only what the tiers above leave tied:
- Tier 1, the story: recording order where known, moving clips only as asked; scenes grouped by place and subject, and for mixed footage also by what is said; scenes ordered by first visit, the arrival first and a natural ending last; continuous performances, shows, rides and speech keep their real order; one place under clearly different light or at another time stays two scenes, mentioned at the checkpoint.
- Tier 2, shot grammar: sign or title, wide, medium, close-ups and details, action, then the exit or transition last; set-up before payoff, action before reaction; an information board or name sign straight before its subject.
- Tier 3: the strongest first among equals, never at random.
Only in story order is each adjacent pair checked for unexplained jumps.

6. Go to the checkpoint. Use exact numbers: each clip is used or not used, and the raw durations add up to the total before rounding. The server refuses confirmed:true while a clip lacks a current note or a full viewing, or a used clip is missing from the scenes.
)guide";

std::string join_guides(std::initializer_list<std::string_view> guides) {
  std::string text;
  for (const std::string_view guide : guides) {
    if (!text.empty()) text += "\n\n";
    text += trim_white_space(guide);
  }
  return text;
}

std::string_view editing_guide_for_part(std::string_view part) {
  if (part == "help") return trim_white_space(kHelpGuide);
  if (part == "tasks") return trim_white_space(kTasksGuide);
  if (part == "titles") return trim_white_space(kTitlesGuide);
  if (part == "analysis") return trim_white_space(kAnalysisGuide);
  return {};
}

std::string default_editing_guide() {
  return join_guides({kMakeVideoGuide, kCheckpointGuide});
}

}  // namespace lq::agent

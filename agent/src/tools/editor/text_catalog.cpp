// The records of the editor's text tools, in catalog order within their groups: text clips and
// effects with the caption settings, the text animations, subtitles, caption blocks and the
// word-marking tools, then the text presets and custom fonts. The schema of a text clip's style
// is written once here and shared by add_text, set_text, set_captions and save_text_preset.
#include <initializer_list>
#include <utility>

#include "tools/catalog.h"
#include "tools/editor/editor_records.h"
#include "tools/editor/editor_tools.h"
#include "tools/schema.h"

namespace lq::agent::editor_records {
namespace {

using Properties = std::initializer_list<std::pair<const char*, Json>>;
using Names = std::initializer_list<const char*>;

Json font_ids() {
  return Json::array({"inter", "roboto", "open-sans", "google-sans", "montserrat", "poppins",
                      "lato", "roboto-condensed", "noto-sans", "playfair-display", "roboto-slab",
                      "merriweather", "lora", "noto-serif", "cormorant-garamond",
                      "libre-baskerville", "pt-serif"});
}

Json weight_enum() {
  return Json{{"enum", Json::array({100, 200, 300, 400, 500, 600, 700, 800, 900})},
              {"type", "integer"}};
}

// An imported font {id, label}; nullable with its description where it stands as "customFont".
Json font_reference(bool nullable) {
  Json schema{{"properties", Json{{"id", Json{{"pattern", "^[a-f0-9]{64}$"}, {"type", "string"}}},
                                  {"label", Json{{"maxLength", 160}, {"type", "string"}}}}},
              {"required", Json::array({"id", "label"})},
              {"type", "object"}};
  if (nullable) {
    schema["type"] = Json::array({"object", "null"});
    schema["description"] = "An imported font reference, or null to clear it.";
  }
  return schema;
}

Json nullable_enum(Json values) {
  values.push_back(nullptr);
  return Json{{"enum", std::move(values)}, {"type", Json::array({"string", "null"})}};
}

Json directions() {
  return nullable_enum({"up", "down", "left", "right"});
}

Json range_items(Properties extra, Names required) {
  Json item = object_schema({{"start", min_integer(0)}, {"end", min_integer(1)}}, required);
  for (const auto& [name, schema] : extra) item["properties"][name] = schema;
  return Json{{"items", std::move(item)}, {"maxItems", 1000}, {"type", "array"}};
}

// The 42 properties of a text clip's style beyond its text, colour, size and position.
const Json& text_style_properties() {
  static const Json properties = [] {
    Json font_family = string_enum(font_ids());
    Json props = Json::object();
    props["fontFamily"] = font_family;
    props["fontWeight"] = with_description(
        weight_enum(),
        "How thick the letters are: 100 Thin, 300 Light, 400 Regular, 500 Medium, 600 Semi Bold, "
        "700 Bold (the default), 800 Extra Bold, 900 Black. A font without the weight asked for "
        "draws its nearest one: Open Sans has 300 to 800; Google Sans, Lora and Libre "
        "Baskerville 400 to 700; Playfair Display 400 to 900; Merriweather 300 to 900; Cormorant "
        "Garamond 300 to 700; Lato 100, 300, 400, 700 and 900; PT Serif 400 and 700; every other "
        "built-in font 100 to 900. Imported custom fonts always draw their own face.");
    props["customFont"] = font_reference(true);
    props["presetId"] = with_description(
        typed("string"), "An id from list_text_presets; explicit fields override that style.");
    props["align"] = string_enum({"left", "center", "right"});
    props["letterSpacing"] = min_max(-10, 40);
    props["lineHeight"] = bounded("number", {{"maximum", 2.5}, {"minimum", 0.8}});
    props["colorRanges"] = range_items({{"color", typed("string")}}, {"start", "end", "color"});
    props["fontSizeRanges"] =
        range_items({{"fontSize", min_max(8, 600)}, {"baseFontSize", min_max(8, 600)}},
                    {"start", "end", "fontSize"});
    props["fontFamilyRanges"] = with_description(
        range_items({{"fontFamily", font_family}, {"customFont", font_reference(false)}},
                    {"start", "end"}),
        "Like fontSizeRanges: start and end are UTF-16 offsets into text, end exclusive. Each "
        "range takes a built-in fontFamily or an imported customFont; other characters use the "
        "clip's font.");
    props["fontWeightRanges"] = with_description(
        range_items({{"fontWeight", weight_enum()}}, {"start", "end", "fontWeight"}),
        "Like fontSizeRanges: a weight of its own for some characters, for example a Bold name "
        "and a Light detail line in one title. Each range draws at its font's nearest weight.");
    props["outlineColor"] = typed("string");
    props["outlineWidth"] = min_max(0, 20);
    props["dropShadow"] = typed("boolean");
    props["dropShadowColor"] = typed("string");
    props["dropShadowIntensity"] = min_max(0, 100);
    props["background"] = with_description(
        typed("boolean"),
        "A coloured box behind the text. It moves and fades with the text but stays put while "
        "the letters animate.");
    props["backgroundColor"] = typed("string");
    props["backgroundOpacity"] = min_max(0, 100);
    props["backgroundRadius"] =
        with_description(min_max(0, 100), "Corner rounding, percent: 0 square, 100 a pill.");
    props["backgroundPaddingX"] = min_max(0, 200);
    props["backgroundPaddingY"] = min_max(0, 200);
    props["animateByIn"] = nullable_enum({"word", "character", "line"});
    props["animateByOut"] = nullable_enum({"word", "character", "line"});
    props["loop"] = nullable_enum({"breathe", "float"});
    for (const char* name :
         {"slideIn", "slideOut", "slideRevealIn", "slideRevealOut", "wipeIn", "wipeOut"}) {
      props[name] = directions();
    }
    for (const char* name :
         {"popIn", "popOut", "zoomIn", "zoomOut", "blurIn", "blurOut", "typewriterIn",
          "typewriterOut", "staggerIn", "staggerOut", "outMatchesIn"}) {
      props[name] = typed("boolean");
    }
    return props;
  }();
  return properties;
}

const char* const kOverClip =
    "Seconds on the timeline, over the clip: needed for a setting that has keyframes (it gets a "
    "keyframe there)";

// The text base properties of add_text and set_text, then the text style properties.
void add_text_properties(Json& schema) {
  Json& props = schema["properties"];
  props["text"] = typed("string");
  props["color"] = with_description(typed("string"), "#rrggbb");
  props["fontSize"] = with_description(min_max(8, 600), "Pixels on a 1080-pixel short edge");
  props["x"] = with_description(min_max(0, 100), "Center of the text, percent of the frame width");
  props["y"] = with_description(min_max(0, 100), "Center of the text, percent of the frame height");
  for (const auto& [name, property] : text_style_properties().items()) props[name] = property;
}

void add_effect_properties(Json& schema) {
  Json& props = schema["properties"];
  props["zoom"] = object_schema(
      {{"amount", min_max(100, 400)},
       {"x", min_max(0, 100)},
       {"y", min_max(0, 100)},
       {"ease", string_enum(ease_enum())},
       {"autoDuration",
        with_description(typed("boolean"),
                         "Auto duration: the length follows how far it zooms (on for new zooms; "
                         "off once a length is set)")}},
      {});
  props["blur"] = object_schema({{"strength", min_max(0, 100)},
                                 {"shape", string_enum({"frame", "rect", "ellipse"})},
                                 {"x", min_max(0, 100)},
                                 {"y", min_max(0, 100)},
                                 {"width", min_max(1, 100)},
                                 {"height", min_max(1, 100)},
                                 {"mode", string_enum({"gaussian", "mosaic"})},
                                 {"rounding", min_max(0, 100)}},
                                {});
  props["spotlight"] = object_schema({{"strength", min_max(0, 100)},
                                      {"shape", string_enum({"rect", "ellipse"})},
                                      {"x", min_max(0, 100)},
                                      {"y", min_max(0, 100)},
                                      {"width", min_max(1, 100)},
                                      {"height", min_max(1, 100)},
                                      {"feather", min_max(0, 100)},
                                      {"rounding", min_max(0, 100)}},
                                     {});
  props["colorGrade"] = object_schema({{"brightness", min_max(-100, 100)},
                                       {"contrast", min_max(-100, 100)},
                                       {"saturation", min_max(0, 200)},
                                       {"temperature", min_max(-100, 100)},
                                       {"tint", min_max(-100, 100)},
                                       {"vignette", min_max(0, 100)}},
                                      {});
}

Json word_position() {
  return object_schema(
      {{"line", min_integer(1)},
       {"word", with_description(min_integer(1), "1-based position on that line")}},
      {"line", "word"});
}

Json objects_of(Json item) {
  return Json{{"items", std::move(item)}, {"type", "array"}};
}

}  // namespace

void add_text_effect_caption_entries(ToolRecords& list) {
  Json add_text =
      object_schema({{"projectId", project_id()},
                     {"at", min_number(0)},
                     {"durationSec", bounded("number", {{"exclusiveMinimum", whole(0)}})}},
                    {"projectId", "at"});
  add_text_properties(add_text);
  list.push_back(forwarded_tool(
      "add_text",
      "Put a text title over the video at timeline time at, on the tracks above every picture, "
      "as the editor's Text button does. It lasts durationSec (5 seconds when left out) and has "
      "its text, colour, size and position, and takes every text style setting. One undo step; "
      "the reply names the new clip. Move or trim it like any clip (move_clip_to_time, "
      "trim_clip_edge), change it with set_text, animate its position or opacity with "
      "set_keyframes and fade it with set_transitions.",
      std::move(add_text), ToolRoute::timeline_edit, "add_text", 20));
  Json set_text = object_schema({{"projectId", project_id()},
                                 {"clipId", typed("string")},
                                 {"at", with_description(min_number(0), kOverClip)}},
                                {"projectId", "clipId"});
  add_text_properties(set_text);
  list.push_back(
      forwarded_tool("set_text",
                     "Change a text clip's words, colour, size or position, as the Inspector "
                     "does, and any text style setting. One undo step. A position that has "
                     "keyframes changes only at at.",
                     std::move(set_text), ToolRoute::timeline_edit, "set_text", 20));
  Json add_effect = object_schema(
      {{"projectId", project_id()},
       {"kind", string_enum({"zoomIn", "zoomOut", "blur", "spotlight", "colorGrade", "keyframe"})},
       {"at", min_number(0)},
       {"durationSec", bounded("number", {{"exclusiveMinimum", whole(0)}})}},
      {"projectId", "kind", "at"});
  add_effect_properties(add_effect);
  list.push_back(forwarded_tool(
      "add_effect",
      "Add an effect over the video at timeline time at, as the Effects panel does, lasting "
      "durationSec; it acts on everything on the tracks below it over its span. A zoom without "
      "durationSec has Auto duration on: its length follows how far it zooms from the current "
      "view, from 1 second for a slight zoom to about 2.3 seconds between 100% and 200%; giving "
      "durationSec turns Auto duration off. A new zoom eases Ease In and Out (\"easeInOut\"). A "
      "blur lasts 3 seconds by default; a keyframe effect ends where the clip under it ends, 1 to "
      "10 seconds. Kinds: \"zoomIn\" and \"zoomOut\" make one move over the span, set by zoom "
      "(amount: destination scale in percent; x, y: destination focus in percent; ease); a Zoom "
      "Out defaults to 100% centred and can end at a closer framing. \"blur\" is Gaussian or "
      "mosaic, set by blur. \"spotlight\" is set by spotlight; new spotlights start rectangular. "
      "\"colorGrade\" is colour grading, set by colorGrade. \"keyframe\" moves everything below "
      "it and is animated with set_clip_look and set_keyframes. Blur and spotlight rounding is "
      "Corner rounding, static (no keyframes), for rectangles and ignored for other shapes. Blur "
      "settings with keyframes change only at at; Spotlight and Color Grading settings stay "
      "static. One undo step; the reply names the new clip.",
      std::move(add_effect), ToolRoute::timeline_edit, "add_effect", 20));
  Json set_effect = object_schema({{"projectId", project_id()},
                                   {"clipId", typed("string")},
                                   {"at", with_description(min_number(0), kOverClip)}},
                                  {"projectId", "clipId"});
  add_effect_properties(set_effect);
  list.push_back(forwarded_tool(
      "set_effect",
      "Change an effect's settings as the Inspector does. With Auto duration on, a new zoom "
      "amount also retimes that zoom and the zoom after it; trimming a zoom turns Auto duration "
      "off, and autoDuration true turns it back on and retimes the zoom. Blur and spotlight "
      "rounding is Corner rounding, static (no keyframes), for rectangles only. Blur settings "
      "that have keyframes change only at at; Spotlight and Color Grading settings stay static "
      "(no keyframes). One undo step.",
      std::move(set_effect), ToolRoute::timeline_edit, "set_effect", 20));
  list.push_back(forwarded_tool(
      "delete_empty_track",
      "Delete an empty video or audio track, as the track's header does, so the tracks above or "
      "below close up; track is numbered as get_timeline gives it (videoTrack, audioTrack). "
      "Refused while anything is on the track. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"kind", string_enum({"video", "audio"})},
                     {"track", typed("integer")}},
                    {"projectId", "kind", "track"}),
      ToolRoute::timeline_edit, "delete_track", 20));
  const Json& style = text_style_properties();
  list.push_back(forwarded_tool(
      "set_captions",
      "Switch the captions on or off and set their full appearance: preset, font, size, a "
      "numeric vertical position (0 to 100) or \"bottom\", \"middle\", \"top\", colour, word "
      "highlight, the box and its geometry, outline and shadow. Each video uses its transcript "
      "captions unless it has subtitles of its own, which import_subtitles adds to a video (by "
      "clipId) and remove_imported_subtitles removes; captions also work before transcription "
      "when a video has subtitles of its own.",
      object_schema(
          {{"projectId", project_id()},
           {"enabled", typed("boolean")},
           {"preset", string_enum({"boxed", "outline", "highlight", "large"})},
           {"fontSize", min_max(24, 160)},
           {"position", Json{{"oneOf", Json::array({min_max(0, 100),
                                                    string_enum({"bottom", "middle", "top"})})}}},
           {"color", typed("string")},
           {"box", typed("boolean")},
           {"highlight", nullable_string()},
           {"boxColor", typed("string")},
           {"boxOpacity", min_max(0, 100)},
           {"boxRadius", min_max(0, 80)},
           {"boxPaddingX", min_max(0, 80)},
           {"boxPaddingY", min_max(0, 64)},
           {"fontFamily", style["fontFamily"]},
           {"fontWeight", with_description(weight_enum(),
                                           "How thick the letters are, as add_text's fontWeight: "
                                           "700 Bold by default; a font without that weight "
                                           "draws its nearest one.")},
           {"customFont", style["customFont"]},
           {"outline", typed("boolean")},
           {"outlineColor", style["outlineColor"]},
           {"outlineWidth", style["outlineWidth"]},
           {"dropShadow", style["dropShadow"]},
           {"dropShadowColor", style["dropShadowColor"]},
           {"dropShadowIntensity", style["dropShadowIntensity"]},
           {"imported", Json{{"type", Json::array({"object", "null"})}}}},
          {"projectId"}),
      ToolRoute::editor_command, "captions", 10));
  // A caption "style" object is passed on as well, though the schema does not offer it.
  list.back().unlisted_keys = {"style"};
  list.push_back(handled_tool(
      "export_subtitles",
      "Make a subtitle file of the kept words, timed on the edited video, as the export's SRT "
      "and VTT buttons do. With path, an absolute file path, the file is written there and an "
      "existing file is refused unless overwrite is true; without path the subtitle text is "
      "returned. Confirm the destination with the user first.",
      object_schema({{"projectId", project_id()},
                     {"format", string_enum({"srt", "vtt"})},
                     {"path", typed("string")},
                     {"overwrite", typed("boolean")}},
                    {"projectId", "format"}),
      export_subtitles_tool));
  list.push_back(
      forwarded_tool("cancel_transcription",
                     "Stop the open project's running transcription, as its Cancel button "
                     "does; the words already transcribed are kept. Use only when the user "
                     "asks.",
                     project_only(), ToolRoute::editor_command, "cancel_transcription", 10));
  list.push_back(forwarded_tool(
      "get_cut_words",
      "List the words cut from the open project (by cut_words or by the user), which the editor "
      "shows struck through, as runs: each run's key, where it sits on the timeline, its text "
      "and word count, all headed by the transcript's revision marker. Restore runs with "
      "restore_cut_words.",
      project_only(), ToolRoute::editor_command, "cut_runs", 10));
  list.push_back(forwarded_tool(
      "restore_cut_words",
      "Put cut words back, as Restore in the transcript does. keys from get_cut_words restore "
      "whole runs, each as its own undo step; parts restore only some words of a run while the "
      "rest stays cut, in one undo step, like selecting part of the struck-through text and "
      "choosing Restore. Give keys or parts, not both. marker is the revision marker of "
      "get_cut_words; the call is refused when the transcript has changed since. Afterwards the "
      "transcript has a new revision: call get_transcript before any further edit.",
      object_schema(
          {{"projectId", project_id()},
           {"marker", typed("string")},
           {"keys", Json{{"items", typed("string")}, {"type", "array"}}},
           {"parts",
            Json{{"items", object_schema(
                               {{"key", typed("string")},
                                {"fromWord", with_description(
                                                 min_integer(1),
                                                 "1-based position of the first word to restore in "
                                                 "that run")},
                                {"toWord", with_description(min_integer(1),
                                                            "Last word to restore, inclusive")}},
                               {"key", "fromWord", "toWord"})},
                 {"type", "array"}}}},
          {"projectId", "marker"}),
      ToolRoute::editor_command, "restore_cut", 60));
}

void add_text_animation_caption_word_entries(ToolRecords& list) {
  list.push_back(forwarded_tool(
      "set_text_animation",
      "Set the entrance or exit animation, and its duration, of a text clip, or of a graphic or "
      "picture on a video track. animation.kind is one of fade, slide, slideReveal, wipe, pop, "
      "zoom, blur, typewriter and stagger, with an optional direction, ease and animateBy "
      "grouping; typewriter, stagger and animateBy are for text only. durationSec 0 switches "
      "that edge's animation off. One undo step.",
      object_schema(
          {{"projectId", project_id()},
           {"clipId", typed("string")},
           {"edge", string_enum({"in", "out"})},
           {"durationSec", min_max(0, 60)},
           {"animation",
            object_schema({{"kind", string_enum({"fade", "slide", "slideReveal", "wipe", "pop",
                                                 "zoom", "blur", "typewriter", "stagger"})},
                           {"direction", string_enum({"up", "down", "left", "right"})},
                           {"ease", string_enum(ease_enum())},
                           {"animateBy", string_enum({"word", "character", "line"})}},
                          {"kind"})}},
          {"projectId", "clipId", "edge", "durationSec"}),
      ToolRoute::timeline_edit, "text_animation", 20));
  const char* const any_clip = "Any clip of the video, from get_timeline.";
  list.push_back(forwarded_tool(
      "import_subtitles",
      "Add an SRT, VTT or SBV subtitle file to one video, from UTF-8 text you supply (name ends "
      "in .srt, .vtt or .sbv). The file is timed to that video (0:00 is the start of the file, "
      "not of the edit), replaces the video's transcript captions and follows its clips through "
      "cuts; every clip of the same file shows it, and captions are switched on. The text is "
      "parsed and validated before the project changes; at most 2 MB. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", with_description(typed("string"), any_clip)},
                     {"name", typed("string")},
                     {"content", Json{{"maxLength", 2000000}, {"type", "string"}}}},
                    {"projectId", "clipId", "name", "content"}),
      ToolRoute::editor_command, "import_subtitles", 10));
  list.push_back(forwarded_tool(
      "remove_imported_subtitles",
      "Return one video to transcript captions, removing its own subtitle track or subtitle "
      "file; pass clipId. Without clipId it removes the subtitle file of an older project that "
      "is timed to the whole edit. One undo step.",
      object_schema(
          {{"projectId", project_id()}, {"clipId", with_description(typed("string"), any_clip)}},
          {"projectId"}),
      ToolRoute::editor_command, "remove_imported_subtitles", 10));
  list.push_back(forwarded_tool(
      "get_caption_sources",
      "List the files on the timeline that can show captions and where each one's captions come "
      "from, as the Inspector's Captions from setting shows it: \"transcript\" (the default), "
      "\"track\" (a subtitle track inside the video, with its name and cue count), \"file\" (a "
      "subtitle file added to it) or \"none\". Each file lists its clips and its subtitle tracks "
      "with trackIndex, name, language, default and usable, which is false for picture tracks "
      "Lumenquill cannot show.",
      project_only(), ToolRoute::editor_command, "caption_sources", 30));
  list.push_back(forwarded_tool(
      "set_clip_captions",
      "Choose where one video's captions come from, as the Inspector's Captions from setting "
      "does, for every clip of that file: \"transcript\" (its transcribed words), \"track\" (a "
      "subtitle track inside the video: trackIndex from get_caption_sources, or left out for the "
      "video's default text track, as players do) or \"none\" (no captions for that video). "
      "sameLanguage true also gives every other video on the timeline its track in the same "
      "language. Picking a track switches captions on. Add a subtitle file with import_subtitles "
      "instead. One undo step.",
      object_schema({{"projectId", project_id()},
                     {"clipId", with_description(typed("string"), any_clip)},
                     {"from", string_enum({"transcript", "track", "none"})},
                     {"trackIndex", min_integer(0)},
                     {"sameLanguage", typed("boolean")}},
                    {"projectId", "clipId", "from"}),
      ToolRoute::editor_command, "clip_captions", 120));
  list.push_back(forwarded_tool(
      "get_caption_blocks",
      "Read the captions as the preview shows them: each block's start and end in seconds on the "
      "timeline, its text with its rows separated by \"/\", how many rows it takes, and its first "
      "word as {line, word} on the numbered lines of get_transcript. A block of more than two "
      "rows is tooLong unless the user or set_caption_breaks kept it. The reply carries the "
      "transcript's revision marker for set_caption_breaks.",
      project_only(), ToolRoute::editor_command, "caption_blocks", 10));
  list.push_back(forwarded_tool(
      "set_caption_breaks",
      "Choose where captions split, as typing in the Transcript does. Each element of breaks "
      "puts a break before a word, named by its line of get_transcript and its 1-based position "
      "on that line: \"paragraph\" starts a new caption there (Enter), \"line\" puts the rest on "
      "a new row of the same caption (Shift+Enter), \"join\" runs the captions on together there "
      "(Backspace), and \"auto\" returns that word to Lumenquill's own rule. Each element of "
      "keepLong keeps a tooLong block of get_caption_blocks unsplit, named by its first word, as "
      "Ignore on the block's warning does; keep false brings the warning back. marker is the "
      "revision marker from get_transcript or get_caption_blocks. One undo step; the words and "
      "the video do not change.",
      object_schema(
          {{"projectId", project_id()},
           {"marker", typed("string")},
           {"breaks",
            objects_of(object_schema({{"line", min_integer(1)},
                                      {"word", min_integer(1)},
                                      {"kind", string_enum({"paragraph", "line", "join", "auto"})}},
                                     {"line", "word", "kind"}))},
           {"keepLong",
            objects_of(object_schema(
                {{"line", min_integer(1)}, {"word", min_integer(1)}, {"keep", typed("boolean")}},
                {"line", "word"}))}},
          {"projectId", "marker"}),
      ToolRoute::editor_command, "caption_breaks", 30));
  list.push_back(forwarded_tool(
      "hide_words",
      "Remove text but keep the video, as in the Transcript: the words from from to to "
      "(inclusive) leave the Transcript, the captions and the subtitles, while their picture and "
      "sound stay in the edit, marked No words. For words the transcript shows that nobody said; "
      "hidden false brings their text back. marker is the revision marker of get_transcript. One "
      "undo step; afterwards call get_transcript before any further edit.",
      object_schema({{"projectId", project_id()},
                     {"marker", typed("string")},
                     {"from", word_position()},
                     {"to", word_position()},
                     {"hidden", typed("boolean")}},
                    {"projectId", "marker", "from", "to"}),
      ToolRoute::editor_command, "hide_words", 30));
  list.push_back(forwarded_tool(
      "copy_words",
      "Copy or cut words with their video, as Ctrl+C and Ctrl+X do on words selected in the "
      "Transcript: from and to (inclusive) are word positions. The picture and sound under the "
      "words, with the B-roll and sounds attached to them, go to Lumenquill's clipboard; cut true "
      "also removes them from the edit (one undo step). Paste them with paste_words. marker is "
      "the revision marker of get_transcript.",
      object_schema({{"projectId", project_id()},
                     {"marker", typed("string")},
                     {"from", word_position()},
                     {"to", word_position()},
                     {"cut", typed("boolean")}},
                    {"projectId", "marker", "from", "to"}),
      ToolRoute::editor_command, "copy_words", 30));
  list.push_back(forwarded_tool(
      "paste_words",
      "Paste what copy_words (or copy_timeline_clips) put on the clipboard into the edit, in the "
      "pause before a word, as Ctrl+V does at the Transcript's text cursor: before is a word "
      "position; left out, the paste goes to the end. marker is the revision marker of "
      "get_transcript, read after any cut. One undo step; afterwards call get_transcript before "
      "any further edit.",
      object_schema(
          {{"projectId", project_id()}, {"marker", typed("string")}, {"before", word_position()}},
          {"projectId", "marker"}),
      ToolRoute::editor_command, "paste_words", 60));
}

void add_preset_and_font_entries(ToolRecords& list) {
  list.push_back(
      forwarded_tool("list_text_presets",
                     "List the saved text styles available in Lumenquill, with their ids and "
                     "full styles. Apply one with presetId in add_text or set_text.",
                     project_only(), ToolRoute::editor_command, "list_text_presets", 10));
  Json style = object_schema({{"text", Json{{"maxLength", 2000}, {"type", "string"}}},
                              {"color", typed("string")},
                              {"fontSize", min_max(8, 600)},
                              {"x", min_max(0, 100)},
                              {"y", min_max(0, 100)}},
                             {});
  for (const auto& [name, property] : text_style_properties().items()) {
    style["properties"][name] = property;
  }
  list.push_back(forwarded_tool(
      "save_text_preset",
      "Save a reusable text style in Lumenquill's local library of text styles: give a name and "
      "the text style, then confirm the saved preset with list_text_presets. This changes an app "
      "preference, not the project, and is no undoable project edit.",
      object_schema({{"projectId", project_id()},
                     {"name", Json{{"maxLength", 80}, {"minLength", 1}, {"type", "string"}}},
                     {"style", std::move(style)}},
                    {"projectId", "name", "style"}),
      ToolRoute::editor_command, "save_text_preset", 10));
  list.push_back(forwarded_tool(
      "delete_text_preset",
      "Delete a saved text style by its id from list_text_presets. This changes an app "
      "preference, not the project, and is no undoable project edit.",
      object_schema({{"projectId", project_id()}, {"presetId", typed("string")}},
                    {"projectId", "presetId"}),
      ToolRoute::editor_command, "delete_text_preset", 10));
  list.push_back(
      forwarded_tool("list_custom_fonts",
                     "List the custom fonts installed in Lumenquill on this device. Use a "
                     "returned font reference {id, label} in set_text or set_captions.",
                     project_only(), ToolRoute::editor_command, "list_custom_fonts", 10));
  list.push_back(forwarded_tool(
      "import_custom_font",
      "Import a TTF, OTF, WOFF or WOFF2 font into Lumenquill's font library on this device: send "
      "the font file's bytes in base64, for a file under 10 MB, with its name ending in .ttf, "
      ".otf, .woff or .woff2. Lumenquill validates the font; the reply returns the new font's "
      "reference (customFont), to apply with set_text or set_captions.",
      object_schema({{"projectId", project_id()},
                     {"name", typed("string")},
                     {"dataBase64", Json{{"maxLength", 14000000}, {"type", "string"}}}},
                    {"projectId", "name", "dataBase64"}),
      ToolRoute::editor_command, "import_custom_font", 30));
}

}  // namespace lq::agent::editor_records

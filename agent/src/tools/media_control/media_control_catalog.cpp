// The records of the three media tools that make files for the user or measure a clip:
// normalize_clip_audio, export_frame and export_transcript, answered by their own handlers. Their
// input schemas are closed to other keys.
#include "tools/catalog.h"
#include "tools/media_control/media_control_tools.h"
#include "tools/schema.h"

namespace lq::agent {

ToolRecords media_control_tool_records() {
  ToolRecords list;
  list.push_back(handled_tool(
      "normalize_clip_audio",
      "Measure one timeline clip and set its fixed volume gain to match dialogue loudness or true "
      "peak, like Inspector \u2192 Analyze and normalize. loudness target is \u221224 to \u22129 "
      "LUFS; peak target is \u221212 to 0 dBTP. This reads the source audio and changes only clip "
      "volume in one undo step. Refuses clips with animated volume or no measurable audio.",
      closed_object_schema(
          {{"clipId", typed("string")},
           {"mode", string_enum({"loudness", "peak"})},
           {"projectId", typed("string")},
           {"target", described("number",
                                "\u221224 to \u22129 LUFS in loudness mode, or \u221212 "
                                "to 0 dBTP in peak mode.")}},
          {"projectId", "clipId", "mode", "target"}),
      normalize_clip_audio));
  list.push_back(handled_tool(
      "export_frame",
      "Save the composed preview image at the current playhead as PNG or JPG, including visible "
      "text and burned-in captions. Pass an absolute destination path; an existing file is "
      "replaced only with overwrite:true. Ask the user before writing the destination.",
      closed_object_schema(
          {{"format", string_enum({"png", "jpg"})},
           {"overwrite", typed("boolean")},
           {"path", described("string", "Absolute file path ending in .png, .jpg or .jpeg.")},
           {"projectId", typed("string")}},
          {"projectId", "path", "format"}),
      export_frame));
  list.push_back(handled_tool(
      "export_transcript",
      "Save the project's transcript in the same formats as the Transcript panel: raw transcript "
      "JSON, numbered transcript text, or unnumbered proofread text. Pass an absolute destination "
      "path; an existing file is replaced only with overwrite:true. Ask the user before writing "
      "the destination.",
      closed_object_schema(
          {{"format", string_enum({"json", "text", "proofread-text"})},
           {"overwrite", typed("boolean")},
           {"path", described("string",
                              "Absolute destination path; use .json for json and .txt "
                              "for text formats.")},
           {"projectId", typed("string")}},
          {"projectId", "format", "path"}),
      export_transcript));
  return list;
}

}  // namespace lq::agent

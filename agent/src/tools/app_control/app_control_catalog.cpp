#include "tools/app_control/app_control_catalog.h"

#include <initializer_list>
#include <string>

#include "tools/catalog_schema.h"

namespace lq::agent {

namespace {

// {"additionalProperties": false, "properties", "required"?, "type": "object"}; no "required"
// key when nothing is required.
Json closed_schema(Json properties, std::initializer_list<const char*> required = {}) {
  Json schema{
      {"additionalProperties", false}, {"properties", std::move(properties)}, {"type", "object"}};
  if (required.size() > 0) {
    Json names = Json::array();
    for (const char* name : required) names.push_back(name);
    schema["required"] = std::move(names);
  }
  return schema;
}

Json no_arguments() {
  return closed_schema(Json::object());
}

}  // namespace

Json app_control_tools_list() {
  const Json min_one_string{{"minLength", 1}, {"type", "string"}};
  Json list = Json::array();
  list.push_back(tool_entry("list_project_folders", "List project folders and project assignments.",
                            no_arguments()));
  list.push_back(tool_entry("create_project_folder", "Create an empty project folder.",
                            closed_schema({{"name", min_one_string}}, {"name"})));
  list.push_back(tool_entry("rename_project_folder",
                            "Rename a project folder by id from list_project_folders.",
                            closed_schema({{"folderId", typed("string")}, {"name", min_one_string}},
                                          {"folderId", "name"})));
  list.push_back(tool_entry("delete_project_folder",
                            "Delete a project folder. Its projects remain and become unassigned.",
                            closed_schema({{"folderId", typed("string")}}, {"folderId"})));
  list.push_back(tool_entry(
      "assign_projects_to_folder",
      "Move projects into a folder, or set folderId to null to remove them from folders.",
      closed_schema(
          {{"projectIds",
            Json{
                {"items", typed("string")}, {"maxItems", 300}, {"minItems", 1}, {"type", "array"}}},
           {"folderId", Json{{"type", Json::array({"string", "null"})}}}},
          {"projectIds", "folderId"})));

  list.push_back(tool_entry(
      "get_app_settings",
      "Read non-secret app preferences, including playhead snapping, automatic updates, "
      "camera-only framing, project defaults, frame export, keyboard mappings, tray/statistics "
      "settings, recorder settings, recent recording diagnostics and local transcription model "
      "readiness. API keys and credentials are never returned.",
      no_arguments()));
  list.push_back(tool_entry(
      "set_app_setting",
      "Update a non-secret app preference: theme, locale, detachVideoAudio, playheadSnapToClips, "
      "transcriptionMethod, minimizeToTray, usageStatsEnabled, projectDefaults "
      "{width,height,fps}, frameExport {format: png|jpg, folder: absolute path|null}, "
      "cameraOnlyRecording {mirror,crop,countdownSeconds}, keyboardShortcut "
      "{commandId,bindings}, or resetKeyboardShortcuts (command id or all). resetAllSettings true "
      "is Settings \u2192 Reset settings: every app and recording preference back to its "
      "fresh-install default, saved API keys removed and usage sharing on again, projects and "
      "libraries kept; use it only when the user asks to reset all settings. Keyboard changes are "
      "rejected when they conflict. This does not enter API keys.",
      closed_schema(
          {{"key", string_enum({"theme", "locale", "detachVideoAudio", "playheadSnapToClips",
                                "transcriptionMethod", "minimizeToTray", "usageStatsEnabled",
                                "projectDefaults", "frameExport", "cameraOnlyRecording",
                                "keyboardShortcut", "resetKeyboardShortcuts", "resetAllSettings"})},
           {"value", Json::object()}},
          {"key", "value"})));
  list.push_back(tool_entry(
      "app_update_control",
      "Read update status, check for an update, or install the offered app update. EXE checks "
      "can download automatically; installation waits for normal close. Explicit install saves "
      "the project and restarts only when no work is running. Only check or install when the user "
      "asks. Microsoft Store builds update through the Store.",
      closed_schema({{"action", string_enum({"status", "check", "install"})}}, {"action"})));
  list.push_back(tool_entry(
      "app_window_control",
      "Read or control the app window (minimize, maximize, restore, fullscreen, close or quit "
      "through normal save-on-close); open Settings, Connect AI, shortcuts, What's new; close app "
      "dialogs; or open an explicitly requested Help link.",
      closed_schema(
          {{"action",
            string_enum({"status", "minimize", "maximize", "restore", "toggle_maximize",
                         "set_fullscreen", "close_window", "quit_app", "open_settings", "open_mcp",
                         "open_shortcuts", "open_whats_new", "open_help_link", "close_dialogs"})},
           {"section", string_enum({"general", "editing", "canvas", "transcription", "frames",
                                    "about", "contact"})},
           {"enabled", described("boolean", "Required for set_fullscreen.")},
           {"target", Json{{"description", "Required for open_help_link."},
                           {"enum", Json::array({"website", "community", "youtube", "x"})},
                           {"type", "string"}}}},
          {"action"})));

  list.push_back(
      tool_entry("open_recorder",
                 "Open the floating recorder toolbar. OS permission prompts remain visible "
                 "and may require the user to answer them.",
                 no_arguments()));
  list.push_back(tool_entry(
      "recorder_control",
      "Read recorder status/devices and window state; start, stop, cancel countdown/discard, set "
      "capture mode/settings, open or close the separate settings window, reset settings, "
      "minimize/restore or close the idle toolbar, hide/show the main app, and control screen "
      "drawing. During active screen capture, toggle/clear drawing, set its palette color, or add "
      "a bounded normalized stroke. Pause and resume report unavailable because the current "
      "backend cannot pause active capture. Start uses permission checks and countdown; status "
      "checks permissions without prompting. Settings accept supported non-secret fields and "
      "reject unknown or invalid values.",
      closed_schema(
          {{"action",
            string_enum({"status", "start", "stop", "cancel", "pause", "resume", "set_mode",
                         "set_settings", "set_toolbar_mode", "open_settings", "close_settings",
                         "reset_settings", "set_main_hidden", "close_toolbar", "toggle_drawing",
                         "clear_drawings", "set_drawing_color", "add_draw_stroke"})},
           {"value",
            described("object",
                      "For set_mode: {captureMode: screen|webcam|both|none}. For set_settings: "
                      "fields from get_app_settings.recorder. For set_toolbar_mode: "
                      "{minimal:boolean}. For open_settings: optional "
                      "{section:general|drawing|video|camera|audio|file|shortcuts}. For "
                      "set_main_hidden: {hidden:boolean}. For set_drawing_color: {color: palette "
                      "id or #RRGGBB}. For add_draw_stroke: {points:[{x,y},...]} with "
                      "1\u2013512 normalized coordinates between 0 and 1. Settings values are "
                      "validated strictly.")}},
          {"action"})));
  list.push_back(tool_entry(
      "camera_record_control",
      "Open and control the actual Camera only dialog, which applies cameraOnlyRecording framing "
      "to its preview and saved video. Call open first; permission or device issues remain "
      "visible in the dialog and may need the user. Then read status, start with its countdown, "
      "stop, cancel/discard, close while in setup/countdown, or update settings while idle. "
      "set_settings accepts {cameraOnlyRecording: partial framing/countdown prefs, recorder: "
      "partial camera/microphone/file prefs}. It does not use the floating toolbar's webcam mode.",
      closed_schema(
          {{"action",
            string_enum({"open", "status", "start", "stop", "cancel", "close", "set_settings"})},
           {"value", described("object",
                               "For set_settings: optional cameraOnlyRecording and/or recorder "
                               "partial preferences.")}},
          {"action"})));
  list.push_back(
      tool_entry("local_model_status",
                 "Read local transcription model readiness, download progress and failure details.",
                 no_arguments()));
  list.push_back(
      tool_entry("download_local_model",
                 "Start the local transcription model download (about 2.5 GB). This "
                 "downloads files to the app's model directory; call local_model_status for "
                 "progress. Only when the user asks.",
                 no_arguments()));
  list.push_back(
      tool_entry("cancel_local_model_download",
                 "Cancel the active local transcription model download. Only when the user asks.",
                 no_arguments()));

  list.push_back(tool_entry(
      "import_project_package",
      "Import a Lumenquill .lumenquill package from the supplied absolute path using the app's "
      "validated package pipeline. Ask the user before importing. Poll project_package_status; "
      "cancel_project_package stops an active transfer.",
      closed_schema(
          {{"path", described("string", "Absolute path to an existing .lumenquill package")}},
          {"path"})));
  list.push_back(tool_entry(
      "export_project_package",
      "Export the named project to the supplied absolute path using the app's package pipeline. "
      "Ask the user before writing the destination. kind complete includes media; project-only "
      "includes the project document. Poll project_package_status and cancel_project_package as "
      "needed.",
      closed_schema(
          {{"projectId", typed("string")},
           {"path", described("string", "Absolute destination path ending in .lumenquill")},
           {"kind", string_enum({"complete", "project-only"})}},
          {"projectId", "path", "kind"})));
  list.push_back(
      tool_entry("project_package_status",
                 "Read the active or most recent project package transfer state and progress.",
                 no_arguments()));
  list.push_back(
      tool_entry("cancel_project_package",
                 "Cancel the active project package import or export. Only when the user asks.",
                 no_arguments()));
  list.push_back(tool_entry(
      "open_voiceover",
      "Open voiceover recording for the current project at the live playhead, using the native "
      "audio toolbar or browser recording card. Requires an open project; microphone permission "
      "may require a response in the app or OS prompt.",
      no_arguments()));
  list.push_back(tool_entry(
      "voiceover_control",
      "Control the open project's voiceover dialog: read status, start with its countdown, stop "
      "and save the take, cancel countdown/discard, or update audio recorder settings. Desktop "
      "capture pause/resume is unavailable because the native backend does not expose it.",
      closed_schema(
          {{"action",
            string_enum({"status", "start", "stop", "cancel", "pause", "resume", "set_settings"})},
           {"value",
            described("object", "For set_settings, a partial recorder preferences object.")}},
          {"action"})));
  return list;
}

Json media_control_tools_list() {
  Json list = Json::array();
  list.push_back(tool_entry(
      "normalize_clip_audio",
      "Measure one timeline clip and set its fixed volume gain to match dialogue loudness or true "
      "peak, like Inspector \u2192 Analyze and normalize. loudness target is \u221224 to \u22129 "
      "LUFS; peak target is \u221212 to 0 dBTP. This reads the source audio and changes only clip "
      "volume in one undo step. Refuses clips with animated volume or no measurable audio.",
      closed_schema({{"clipId", typed("string")},
                     {"mode", string_enum({"loudness", "peak"})},
                     {"projectId", typed("string")},
                     {"target", described("number",
                                          "\u221224 to \u22129 LUFS in loudness mode, or \u221212 "
                                          "to 0 dBTP in peak mode.")}},
                    {"projectId", "clipId", "mode", "target"})));
  list.push_back(tool_entry(
      "export_frame",
      "Save the composed preview image at the current playhead as PNG or JPG, including visible "
      "text and burned-in captions. Pass an absolute destination path; an existing file is "
      "replaced only with overwrite:true. Ask the user before writing the destination.",
      closed_schema(
          {{"format", string_enum({"png", "jpg"})},
           {"overwrite", typed("boolean")},
           {"path", described("string", "Absolute file path ending in .png, .jpg or .jpeg.")},
           {"projectId", typed("string")}},
          {"projectId", "path", "format"})));
  list.push_back(tool_entry(
      "export_transcript",
      "Save the project's transcript in the same formats as the Transcript panel: raw transcript "
      "JSON, numbered transcript text, or unnumbered proofread text. Pass an absolute destination "
      "path; an existing file is replaced only with overwrite:true. Ask the user before writing "
      "the destination.",
      closed_schema({{"format", string_enum({"json", "text", "proofread-text"})},
                     {"overwrite", typed("boolean")},
                     {"path", described("string",
                                        "Absolute destination path; use .json for json and .txt "
                                        "for text formats.")},
                     {"projectId", typed("string")}},
                    {"projectId", "format", "path"})));
  return list;
}

}  // namespace lq::agent

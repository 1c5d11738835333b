// The application-control tools' records (project folders, settings, updates, the window, the
// recorders, the local model, project packages, voiceover): each is an application command of its
// own name. Their input schemas are all closed to other keys.
#include <cstdint>
#include <string>
#include <utility>

#include "tools/catalog.h"
#include "tools/schema.h"

namespace lq::agent {

namespace {

// An application command of the tool's own name.
ToolRecord app_tool(std::string name, std::string description, Json schema,
                    std::uint64_t deadline_seconds) {
  std::string target = name;
  return forwarded_tool(std::move(name), std::move(description), std::move(schema),
                        ToolRoute::app_command, std::move(target), deadline_seconds);
}

Json no_arguments() {
  return closed_object_schema(Json::object());
}

}  // namespace

ToolRecords app_control_tool_records() {
  const Json min_one_string{{"minLength", 1}, {"type", "string"}};
  ToolRecords list;
  list.push_back(app_tool("list_project_folders", "List project folders and project assignments.",
                          no_arguments(), 15));
  list.push_back(app_tool("create_project_folder", "Create an empty project folder.",
                          closed_object_schema({{"name", min_one_string}}, {"name"}), 15));
  list.push_back(
      app_tool("rename_project_folder", "Rename a project folder by id from list_project_folders.",
               closed_object_schema({{"folderId", typed("string")}, {"name", min_one_string}},
                                    {"folderId", "name"}),
               15));
  list.push_back(app_tool("delete_project_folder",
                          "Delete a project folder. Its projects remain and become unassigned.",
                          closed_object_schema({{"folderId", typed("string")}}, {"folderId"}), 15));
  list.push_back(app_tool(
      "assign_projects_to_folder",
      "Move projects into a folder, or set folderId to null to remove them from folders.",
      closed_object_schema(
          {{"projectIds",
            Json{
                {"items", typed("string")}, {"maxItems", 300}, {"minItems", 1}, {"type", "array"}}},
           {"folderId", Json{{"type", Json::array({"string", "null"})}}}},
          {"projectIds", "folderId"}),
      35));

  list.push_back(app_tool(
      "get_app_settings",
      "Read non-secret app preferences, including playhead snapping, automatic updates, "
      "camera-only framing, project defaults, frame export, keyboard mappings, tray/statistics "
      "settings, recorder settings, recent recording diagnostics and local transcription model "
      "readiness. API keys and credentials are never returned.",
      no_arguments(), 15));
  list.push_back(app_tool(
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
      closed_object_schema(
          {{"key", string_enum({"theme", "locale", "detachVideoAudio", "playheadSnapToClips",
                                "transcriptionMethod", "minimizeToTray", "usageStatsEnabled",
                                "projectDefaults", "frameExport", "cameraOnlyRecording",
                                "keyboardShortcut", "resetKeyboardShortcuts", "resetAllSettings"})},
           {"value", Json::object()}},
          {"key", "value"}),
      15));
  list.push_back(app_tool(
      "app_update_control",
      "Read update status, check for an update, or install the offered app update. EXE checks "
      "can download automatically; installation waits for normal close. Explicit install saves "
      "the project and restarts only when no work is running. Only check or install when the user "
      "asks. Microsoft Store builds update through the Store.",
      closed_object_schema({{"action", string_enum({"status", "check", "install"})}}, {"action"}),
      15));
  list.push_back(app_tool(
      "app_window_control",
      "Read or control the app window (minimize, maximize, restore, fullscreen, close or quit "
      "through normal save-on-close); open Settings, Connect AI, shortcuts, What's new; close app "
      "dialogs; or open an explicitly requested Help link.",
      closed_object_schema(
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
          {"action"}),
      15));

  list.push_back(
      app_tool("open_recorder",
               "Open the floating recorder toolbar. OS permission prompts remain visible "
               "and may require the user to answer them.",
               no_arguments(), 15));
  list.push_back(app_tool(
      "recorder_control",
      "Read recorder status/devices and window state; start, stop, cancel countdown/discard, set "
      "capture mode/settings, open or close the separate settings window, reset settings, "
      "minimize/restore or close the idle toolbar, hide/show the main app, and control screen "
      "drawing. During active screen capture, toggle/clear drawing, set its palette color, or add "
      "a bounded normalized stroke. Pause and resume report unavailable because the current "
      "backend cannot pause active capture. Start uses permission checks and countdown; status "
      "checks permissions without prompting. Settings accept supported non-secret fields and "
      "reject unknown or invalid values.",
      closed_object_schema(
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
          {"action"}),
      35));
  list.push_back(app_tool(
      "camera_record_control",
      "Open and control the actual Camera only dialog, which applies cameraOnlyRecording framing "
      "to its preview and saved video. Call open first; permission or device issues remain "
      "visible in the dialog and may need the user. Then read status, start with its countdown, "
      "stop, cancel/discard, close while in setup/countdown, or update settings while idle. "
      "set_settings accepts {cameraOnlyRecording: partial framing/countdown prefs, recorder: "
      "partial camera/microphone/file prefs}. It does not use the floating toolbar's webcam mode.",
      closed_object_schema(
          {{"action",
            string_enum({"open", "status", "start", "stop", "cancel", "close", "set_settings"})},
           {"value", described("object",
                               "For set_settings: optional cameraOnlyRecording and/or recorder "
                               "partial preferences.")}},
          {"action"}),
      35));
  list.push_back(
      app_tool("local_model_status",
               "Read local transcription model readiness, download progress and failure details.",
               no_arguments(), 15));
  list.push_back(
      app_tool("download_local_model",
               "Start installing the local transcription model pack (English only, about "
               "38 MB) from the system's speech model folder into the app's model directory; "
               "call local_model_status for progress. Only when the user asks.",
               no_arguments(), 15));
  list.push_back(
      app_tool("cancel_local_model_download",
               "Cancel the active local transcription model download. Only when the user asks.",
               no_arguments(), 15));

  list.push_back(app_tool(
      "import_project_package",
      "Import a Lumenquill .lumenquill package from the supplied absolute path using the app's "
      "validated package pipeline. Ask the user before importing. Poll project_package_status; "
      "cancel_project_package stops an active transfer.",
      closed_object_schema(
          {{"path", described("string", "Absolute path to an existing .lumenquill package")}},
          {"path"}),
      15));
  list.push_back(app_tool(
      "export_project_package",
      "Export the named project to the supplied absolute path using the app's package pipeline. "
      "Ask the user before writing the destination. kind complete includes media; project-only "
      "includes the project document. Poll project_package_status and cancel_project_package as "
      "needed.",
      closed_object_schema(
          {{"projectId", typed("string")},
           {"path", described("string", "Absolute destination path ending in .lumenquill")},
           {"kind", string_enum({"complete", "project-only"})}},
          {"projectId", "path", "kind"}),
      15));
  list.push_back(
      app_tool("project_package_status",
               "Read the active or most recent project package transfer state and progress.",
               no_arguments(), 15));
  list.push_back(
      app_tool("cancel_project_package",
               "Cancel the active project package import or export. Only when the user asks.",
               no_arguments(), 15));
  list.push_back(app_tool(
      "open_voiceover",
      "Open voiceover recording for the current project at the live playhead, using the native "
      "audio toolbar or browser recording card. Requires an open project; microphone permission "
      "may require a response in the app or OS prompt.",
      no_arguments(), 15));
  list.push_back(app_tool(
      "voiceover_control",
      "Control the open project's voiceover dialog: read status, start with its countdown, stop "
      "and save the take, cancel countdown/discard, or update audio recorder settings. Desktop "
      "capture pause/resume is unavailable because the native backend does not expose it.",
      closed_object_schema(
          {{"action",
            string_enum({"status", "start", "stop", "cancel", "pause", "resume", "set_settings"})},
           {"value",
            described("object", "For set_settings, a partial recorder preferences object.")}},
          {"action"}),
      35));
  return list;
}

}  // namespace lq::agent

#include "tools/catalog.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tools/schema.h"

namespace lq::agent {

namespace {

// The catalog's own tools in the order a client reads them. The families write their records
// family by family, while the list interleaves them (the folder tools among the footage tools,
// the application's project tools among the transcript tools), so the order is kept here once.
constexpr std::array<std::string_view, 115> kOwnToolOrder = {
    "record_turn_state",
    "get_editing_guide",
    "list_workflows",
    "get_workflow",
    "save_workflow",
    "delete_workflow",
    "list_projects",
    "inspect_project",
    "scan_folder",
    "orientation_sheet",
    "record_orientation",
    "record_brief",
    "get_footage_analysis",
    "save_footage_analysis",
    "import_folder",
    "transcribe_footage",
    "start_folder_project",
    "create_edit_project",
    "create_talking_project",
    "sample_frame",
    "clip_filmstrip",
    "compare_clips",
    "find_similar_clips",
    "contact_sheet",
    "transcribe_project",
    "transcription_status",
    "get_transcript",
    "get_source_transcript",
    "get_cleanup_guide",
    "move_lines",
    "cut_words",
    "get_proofread_guide",
    "proofread_transcript",
    "get_export_settings",
    "export_video",
    "export_status",
    "cancel_export",
    "remove_word_gaps",
    "find_silences",
    "remove_silences",
    "app_status",
    "open_project",
    "create_project",
    "close_project",
    "rename_project",
    "duplicate_project",
    "delete_project",
    "set_transcription_method",
    "get_media",
    "add_media",
    "remove_media",
    "add_to_timeline",
    "add_at_time",
    "set_canvas",
    "close_gap",
    "move_clip_to_time",
    "set_video_track",
    "move_to_main_track",
    "detach_audio",
    "delete_clip_part",
    "restore_clip_part",
    "move_audio",
    "sync_audio",
    "group_clips",
    "set_transitions",
    "set_clip_look",
    "set_clip_framing",
    "reset_clip_look",
    "set_keyframes",
    "set_clip_speed",
    "freeze_frame",
    "set_group_look",
    "set_group_keyframes",
    "reset_group_look",
    "add_text",
    "set_text",
    "add_effect",
    "set_effect",
    "delete_empty_track",
    "set_captions",
    "export_subtitles",
    "cancel_transcription",
    "get_cut_words",
    "restore_cut_words",
    "ungroup_clips",
    "get_timeline",
    "split_at",
    "trim_at",
    "delete_clips",
    "duplicate_clips",
    "move_clip",
    "trim_clip_edge",
    "close_gaps",
    "undo",
    "redo",
    "apply_visual_plan",
    "set_picture_transition",
    "set_clip_audio",
    "set_clip_crop",
    "set_chroma_key",
    "set_text_animation",
    "import_subtitles",
    "remove_imported_subtitles",
    "get_caption_sources",
    "set_clip_captions",
    "get_caption_blocks",
    "set_caption_breaks",
    "hide_words",
    "copy_words",
    "paste_words",
    "list_text_presets",
    "save_text_preset",
    "delete_text_preset",
    "list_custom_fonts",
    "import_custom_font",
};

std::size_t catalog_position(const ToolRecord& record) {
  return static_cast<std::size_t>(
      std::find(kOwnToolOrder.begin(), kOwnToolOrder.end(), record.name) - kOwnToolOrder.begin());
}

}  // namespace

ToolRecord handled_tool(std::string name, std::string description, Json schema,
                        ToolHandler handler) {
  return ToolRecord{.name = std::move(name),
                    .description = std::move(description),
                    .input_schema = std::move(schema),
                    .route = ToolRoute::handler,
                    .handler = handler};
}

ToolRecord handled_object_tool(std::string name, std::string description, Json properties,
                               std::initializer_list<const char*> required, ToolHandler handler) {
  return handled_tool(std::move(name), std::move(description),
                      object_schema(std::move(properties), required), handler);
}

ToolRecord connection_tool(std::string name, std::string description, Json schema) {
  return ToolRecord{.name = std::move(name),
                    .description = std::move(description),
                    .input_schema = std::move(schema),
                    .route = ToolRoute::connection};
}

ToolRecord forwarded_tool(std::string name, std::string description, Json schema, ToolRoute route,
                          std::string target, std::uint64_t deadline_seconds) {
  return ToolRecord{.name = std::move(name),
                    .description = std::move(description),
                    .input_schema = std::move(schema),
                    .route = route,
                    .target = std::move(target),
                    .deadline_seconds = deadline_seconds};
}

const ToolRecords& tool_catalog() {
  static const ToolRecords catalog = [] {
    ToolRecords all;
    for (ToolRecords family :
         {library_tool_records(), footage_tool_records(), project_tool_records(),
          project_creation_tool_records(), editor_tool_records()}) {
      for (ToolRecord& record : family) all.push_back(std::move(record));
    }
    std::stable_sort(all.begin(), all.end(), [](const ToolRecord& a, const ToolRecord& b) {
      return catalog_position(a) < catalog_position(b);
    });
    // The workspace, application and media lists close the catalog whole, in their own order.
    for (ToolRecords family :
         {workspace_tool_records(), app_control_tool_records(), media_control_tool_records()}) {
      for (ToolRecord& record : family) all.push_back(std::move(record));
    }
    return all;
  }();
  return catalog;
}

const ToolRecord* find_tool(std::string_view name) {
  const ToolRecords& catalog = tool_catalog();
  const auto it = std::find_if(catalog.begin(), catalog.end(),
                               [&](const ToolRecord& record) { return record.name == name; });
  return it == catalog.end() ? nullptr : &*it;
}

Json list_entries(const ToolRecords& records) {
  Json entries = Json::array();
  for (const ToolRecord& record : records) {
    entries.push_back(Json{{"description", record.description},
                           {"inputSchema", record.input_schema},
                           {"name", record.name}});
  }
  return entries;
}

Json tools_list() {
  return Json{{"tools", list_entries(tool_catalog())}};
}

}  // namespace lq::agent

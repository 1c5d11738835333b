// The tool-list entries of the application-control tools (project folders, settings, updates,
// the window, the recorders, the local model, project packages, voiceover) and of the three media
// tools. Their input schemas all carry "additionalProperties": false. Built anew on each call.
#pragma once

#include "common/json_text.h"

namespace lq::agent {

// The 21 entries, "list_project_folders" to "voiceover_control".
Json app_control_tools_list();

// "normalize_clip_audio", "export_frame", "export_transcript".
Json media_control_tools_list();

}  // namespace lq::agent

// The two files of the editor's catalog: the schema pieces both write, and the groups of text
// records that editor_tool_records() puts between the clip records, in catalog order.
#pragma once

#include <initializer_list>
#include <utility>

#include "common/json_text.h"
#include "tools/catalog.h"

namespace lq::agent::editor_records {

// {"type": type} with each bound set.
Json bounded(const char* type, std::initializer_list<std::pair<const char*, Json>> bounds);
// A project id argument.
Json project_id();
// A number bound written as an integer when it is whole, as the catalog writes every bound.
Json whole(int value);
// The names of the eases of keyframes, transitions and animations.
Json ease_enum();
// An input schema of "projectId" alone.
Json project_only();

// add_text, set_text, add_effect, set_effect, delete_empty_track, set_captions,
// export_subtitles, cancel_transcription, get_cut_words and restore_cut_words.
void add_text_effect_caption_entries(ToolRecords& list);
// set_text_animation, the imported subtitles, the caption sources and blocks, and the word
// tools hide_words, copy_words and paste_words.
void add_text_animation_caption_word_entries(ToolRecords& list);
// The text presets and the custom fonts.
void add_preset_and_font_entries(ToolRecords& list);

}  // namespace lq::agent::editor_records

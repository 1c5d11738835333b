// The project id rules. A project id names the file "projects/<id>.json" and is part of the editor
// bridge's file names, so every reader refuses an id that could name another place before it touches
// a file. The pages apply the same safe rule in TypeScript; one table of cases
// (project_id_cases.json beside this file) runs against both.
#pragma once

#include <cstddef>
#include <string_view>

namespace lq {

// The longest safe id, in UTF-16 code units (the pages' string length).
inline constexpr std::size_t kMaxProjectIdUnits = 260;

// The id as the desktop project list and the pages' store accept it: 1 to 260 UTF-16 units, no
// control character (U+0000 to U+001F, U+007F), none of "/", "\" and ":", and not "..". "_app", the
// bridge's application-wide key, is safe. The text is taken as UTF-8.
bool is_safe_project_id(std::string_view id);

// The narrower id of the files the tool server opens: one or more ASCII letters, digits, "-" and
// "_", at any length. Every such id is also safe when it is at most 260 characters.
bool is_plain_project_id(std::string_view id);

}  // namespace lq

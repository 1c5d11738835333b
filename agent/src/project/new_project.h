// Projects the tool server makes from footage: the document of a new project, its file created
// under a fresh id without ever replacing a file, the request that has the running application
// open it, and the default names and name readings the creating tools share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "media/work_folder.h"
#include "result.h"
#include "wall_clock.h"

namespace lq::agent {

inline constexpr std::string_view kNoProjectIdLeft = "Could not allocate a new project ID";
inline constexpr std::string_view kCreatedAppNotRunning =
    "Created and saved. Lumenquill is not running: ask the user to open it, then call "
    "open_project.";
inline constexpr std::string_view kCreatedAppClosed =
    "Created and saved, but Lumenquill closed while opening it: ask the user to open it, then call "
    "open_project.";

// The new project's document without "id": the clips and sources as given, the first source's
// media and frame rate, the canvas and the project transcript. Both times come from one clock
// reading. `sources` must not be empty.
Json new_project_document(const std::string& name, const std::vector<Json>& sources,
                          const std::vector<Json>& clips, std::uint32_t width, std::uint32_t height,
                          Json project_transcript);

// The clock readings a new id is made from: milliseconds once, nanoseconds at each attempt.
struct ProjectIdClock {
  std::uint64_t (*unix_ms)();
  std::uint64_t (*unix_ns)();
};
inline constexpr ProjectIdClock kSystemIdClock{&lq::now_unix_ms, &now_unix_ns};

// Gives the document its "id" ("<ms>-<pid>-<ns + attempt>") and creates its project file, which
// must not exist yet; an occupied name leads to the next of ten attempts. The id, or the path's or
// the system's text, or kNoProjectIdLeft; a file whose write failed is removed.
Result<std::string> write_new_project(Json& document, const ProjectIdClock& clock = kSystemIdClock);

// Tells the assistant whether the application shows the new project: "note" when it is not
// running, refused to open it or closed while opening it, else "editorReady" once the editor shows
// it (or 20 s passed).
void open_created_project(const std::string& project_id, Json& reply);

// The last component of the folder path, or `fallback` when it has none.
std::string folder_name_or(const std::filesystem::path& folder, std::string_view fallback);
// The name of a project started for a footage folder: its folder's name, else "New video".
std::string folder_project_name(const std::filesystem::path& folder);

// The text "name" of an object; none otherwise.
std::optional<std::string> name_field(const Json& value);
// The saved name of a project, empty when it cannot be loaded or has no text name.
std::string saved_project_name(const std::string& project_id);

// The text of a "name" argument without its outer white space; none when nothing is left.
std::optional<std::string> given_name(const Json& args);

}  // namespace lq::agent

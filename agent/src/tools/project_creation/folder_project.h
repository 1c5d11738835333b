// A footage folder's project while it is, or is about to be, open in the running editor: which
// project the folder gets, opening it, making its media match the folder, how many clips its
// timeline holds, and a plan appended after its edit through the visual-plan channel (sent again,
// 1.5 s apart, while the editor says the project changed since the plan was made).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "media/footage_folder.h"
#include "project/clip_builders.h"
#include "result.h"

namespace lq::agent {

inline constexpr std::string_view kStillOpening =
    "Lumenquill is still opening the project; retry in a moment.";

// Succeeds at once when the editor shows the project; else asks the application to open it and
// waits up to 20 s for the editor to show it.
Result<void> open_project_in_editor(const std::string& project_id);

// The number of clips on the timeline of the project the editor shows.
Result<std::size_t> fetch_editor_timeline(const std::string& project_id);

struct OpenProjectFacts {
  std::optional<std::string> project_id;  // what the editor shows
  std::size_t clip_count = 0;
};

struct FolderProjectChoice {
  enum class Kind { bound, fill_open, append_open, make_new, ask };
  Kind kind = Kind::make_new;
  std::string project_id;  // for bound, fill_open and append_open
};

// Which project a folder gets: `use` "new" always makes one; otherwise the bound project, the
// open project (filled when empty, appended to on "open"), or a question when the open project
// holds an edit and nothing says what to do.
FolderProjectChoice folder_project_choice(const OpenProjectFacts& open,
                                          const std::optional<std::string>& bound_id,
                                          const std::optional<std::string>& use);

// The key two media paths share when they name the same file: without "\\?\", "/" for "\",
// lowercased for drive and UNC paths; a POSIX path is its own key.
std::string media_path_key(std::string_view path);

// The media path texts of the files not yet among `media_paths`, in the files' order; a file whose
// path cannot be made is passed over.
std::vector<std::string> missing_media_paths(const std::filesystem::path& folder,
                                             const std::vector<FolderVideoFile>& files,
                                             const std::vector<std::string>& media_paths);

struct MediaSync {
  std::size_t added = 0;
  std::optional<std::string> problems;
};
// Adds the folder files that the project's media lacks; nothing is sent when none are missing.
Result<MediaSync> sync_folder_media(const std::string& project_id,
                                    const std::filesystem::path& folder,
                                    const std::vector<FolderVideoFile>& files);

// Opens the project, adds the plan's files it lacks and appends the plan after its edit; the
// visual-plan result, or the first failure.
Result<Json> plan_into_open_project(const std::string& project_id,
                                    const std::filesystem::path& folder,
                                    const std::vector<PlanFile>& plan);

}  // namespace lq::agent

// A footage folder's bound project, the "project" entry {"id", "mode", "startedAt"} of its
// analysis: "fill" while the project was started empty for the folder's first plan, "append" when
// plans go after the edit it holds. A finished plan's document is written into the bound project
// while it is still empty (mode "fill"), else as a new project.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

struct FolderBinding {
  std::string project_id;
  std::string mode;
};

// None when the analysis cannot be read, holds no binding, or the bound project no longer loads.
std::optional<FolderBinding> folder_project_binding(const std::filesystem::path& folder);
// The bound project's id when the binding's mode is exactly "append".
std::optional<std::string> bound_append_project(const std::filesystem::path& folder);
Result<void> save_folder_project_binding(const std::filesystem::path& folder,
                                         const std::string& project_id, const std::string& mode);

struct WrittenPlanProject {
  std::string project_id;
  std::string name;
  bool filled = false;
};
// Writes the new-project document into the empty bound project (mode "fill"; the editor is asked
// to close it first when it shows it with an empty timeline), keeping its id, "createdAt" and,
// without a given name, its name; otherwise creates a new project.
Result<WrittenPlanProject> write_folder_plan_project(const std::filesystem::path& folder,
                                                     Json& document,
                                                     const std::optional<std::string>& name);

}  // namespace lq::agent

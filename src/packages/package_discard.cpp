#include "packages/package_discard.h"

#include <system_error>

#include "os_error.h"

namespace lq {

namespace fs = std::filesystem;

fs::path import_root(const fs::path& app_data) {
  return app_data / "imported-projects";
}

Result<fs::path> resolve_import_folder(const std::string& directory, const fs::path& root) {
  std::error_code ec;
  fs::path folder = fs::canonical(directory, ec);
  if (ec) return Failure{os_error_text(ec.value())};
  const fs::path resolved_root = fs::canonical(root, ec);
  if (ec) return Failure{os_error_text(ec.value())};
  if (folder == folder.root_path() || folder.parent_path() != resolved_root) {
    return Failure{"Invalid import directory."};
  }
  return folder;
}

Result<void> discard_import_folder(const std::string& directory, const fs::path& root) {
  const auto folder = resolve_import_folder(directory, root);
  if (!folder) return Failure{folder.error()};
  // remove_all removes links themselves and does not descend through them.
  std::error_code ec;
  fs::remove_all(folder.value(), ec);
  if (ec) return Failure{os_error_text(ec.value())};
  return {};
}

}  // namespace lq

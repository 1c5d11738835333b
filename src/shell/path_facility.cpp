// The "path" facility: the path helpers of path_ops.h, and the application's and the user's base
// folders by name (resolve_directory {directory, path?}).
#include <QCoreApplication>
#include <filesystem>
#include <map>

#include "platform/app_paths.h"
#include "shell/path_ops.h"
#include "shell/shell_facilities.h"

namespace lq::shell {
namespace {

std::filesystem::path base_directory(const std::string& name) {
  static const std::map<std::string, std::function<std::filesystem::path()>, std::less<>> folders =
      {
          {"AppData", app_data_dir},
          {"AppLocalData", app_local_data_dir},
          {"AppCache", app_cache_dir},
          {"AppLog", app_log_dir},
          {"Temp", temp_dir},
          {"Home", home_dir},
          {"Video", [] { return user_folder(UserFolder::kVideos); }},
          {"Audio", [] { return user_folder(UserFolder::kMusic); }},
          {"Picture", [] { return user_folder(UserFolder::kPictures); }},
          {"Desktop", [] { return user_folder(UserFolder::kDesktop); }},
          {"Document", [] { return user_folder(UserFolder::kDocuments); }},
          {"Download", [] { return user_folder(UserFolder::kDownloads); }},
          // The folder of the program itself: the sidecars and shipped resources live beside it.
          {"Resource",
           [] {
             return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
           }},
      };
  const auto it = folders.find(name);
  if (it == folders.end()) throw CommandError{"unknown base directory " + name};
  return it->second();
}

class PathFacility final : public Facility {
 public:
  std::string name() const override { return "path"; }

  void call(FacilityCall call) override {
    answer_call(call, name(), [&](const Args& args) -> Json {
      const auto& op = call.operation;
      if (op == "join") return paths::join(args.required<std::vector<std::string>>("paths"));
      if (op == "resolve") {
        return paths::resolve(args.required<std::vector<std::string>>("paths"),
                              std::filesystem::current_path().string());
      }
      if (op == "resolve_directory") {
        const auto base = base_directory(args.required<std::string>("directory")).string();
        return paths::join({base, args.optional<std::string>("path").value_or("")});
      }
      if (op != "basename" && op != "dirname" && op != "extname" && op != "is_absolute" &&
          op != "normalize") {
        throw UnknownOperation{};
      }
      const auto path = args.required<std::string>("path");
      if (op == "basename")
        return paths::basename(path, args.optional<std::string>("ext").value_or(""));
      if (op == "dirname") return paths::dirname(path);
      if (op == "extname") return paths::extname(path);
      if (op == "is_absolute") return paths::is_absolute(path);
      return paths::normalize(path);
    });
  }
};

}  // namespace

std::unique_ptr<Facility> make_path_facility() {
  return std::make_unique<PathFacility>();
}

}  // namespace lq::shell

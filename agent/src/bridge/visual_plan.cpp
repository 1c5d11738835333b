#include "bridge/visual_plan.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "bridge/editor_bridge.h"
#include "common/helpers.h"
#include "contract/data_folder.h"
#include "os/files.h"
#include "os_error.h"
#include "project/project_timeline.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

constexpr int kResultPolls = 100;
constexpr std::chrono::milliseconds kVisualPlanPollWait{300};
constexpr std::size_t kMaxPlanFileBytes = 4u << 20;

std::optional<Json> read_plan_file(const fs::path& path) {
  const FileRead file =
      os::read_regular_file(path, kMaxPlanFileBytes, os::Links::no_follow, os::Owner::self);
  if (!file.ok()) return std::nullopt;
  return read_json(file.bytes);
}

}  // namespace

std::string visual_request_name(std::string_view project_id) {
  return std::string(project_id).append(kVisualRequestSuffix);
}

std::string visual_result_name(std::string_view project_id, std::string_view request_id) {
  return std::string(project_id) + "." + std::string(request_id) + ".visual-result.json";
}

Result<Json> send_visual_plan(const std::string& project_id, const Json& project,
                              const std::vector<Json>& selections, std::string_view mode) {
  if (auto refusal = require_open_project(project_id)) return Failure{std::move(*refusal)};
  const std::string request_id = make_request_id();
  Json request{{"base", project_timeline(project)},
               {"projectId", project_id},
               {"requestId", request_id},
               {"selections", selections},
               {"version", 1}};
  if (mode == "append") request["mode"] = "append";

  const auto private_folder = private_bridge_folder();
  if (!private_folder) return Failure{private_folder.error()};
  const fs::path& folder = private_folder.value();
  const fs::path published = folder / visual_request_name(project_id);
  if (os::file_facts(published, os::Links::no_follow).ok()) {
    return Failure{std::string(kPlanWaiting)};
  }
  const fs::path part = folder / (project_id + "." + request_id + ".visual-request.json.part");
  if (const int error = write_file_with(part, kReplacedFile, write_json(request)); error != 0) {
    os::remove_file(part);
    return Failure{os_error_text(error)};
  }
  const int link_error = os::link_file(part, published);
  os::remove_file(part);
  if (link_error == EEXIST) return Failure{std::string(kPlanWaiting)};
  if (link_error != 0) return Failure{os_error_text(link_error)};

  const fs::path result_path = folder / visual_result_name(project_id, request_id);
  const auto application = present_application();
  bool application_gone = false;
  for (int poll = 0; poll < kResultPolls && !application_gone; ++poll) {
    std::this_thread::sleep_for(kVisualPlanPollWait);
    const auto result = read_plan_file(result_path);
    if (!result || !result->is_object() || !result_matches_request(request_id, *result)) {
      application_gone = application_has_ended(application);
      continue;
    }
    os::remove_file(result_path);
    if (json_member(*result, "ok") == true) {
      return Json{{"clips", selections.size()}, {"message", json_member(*result, "message")}};
    }
    const Json& message = json_member(*result, "message");
    return Failure{message.is_string() ? message.get<std::string>() : std::string(kPlanFailed)};
  }
  const auto waiting = read_plan_file(published);
  if (waiting && result_matches_request(request_id, *waiting)) {
    os::remove_file(published);
    return Failure{std::string(application_gone ? kAppClosedBeforeTaking : kPlanNotTaken)};
  }
  return Failure{std::string(application_gone ? kAppClosedBeforeAnswering : kPlanNotAnswered)};
}

}  // namespace lq::agent

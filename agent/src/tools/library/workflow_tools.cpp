#include "tools/library/workflow_tools.h"

#include <cstdint>
#include <optional>
#include <string>

#include "common/helpers.h"
#include "workflows/workflow_store.h"

namespace lq::agent {
namespace {

namespace store = lq::workflows;

// "expectedUpdatedAt" counts only as an unsigned JSON integer: "123" or 12.0 is not a stamp.
std::optional<std::uint64_t> expected_stamp(const Json& arguments) {
  const Json& value = json_member(arguments, "expectedUpdatedAt");
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

}  // namespace

Result<Json> list_workflows(const Json&) {
  Result<std::filesystem::path> folder = app_data_dir();
  if (!folder) return Failure{folder.error()};
  Result<Json> document = store::load_workflows(folder.value());
  if (!document) return Failure{document.error()};
  const Json& workflows = json_member(document.value(), "workflows");
  if (!workflows.is_array()) return Failure{"workflows.json is malformed: no workflows array"};
  return json_text_result(Json{{"version", json_member(document.value(), "version")},
                               {"workflows", workflow_summaries(workflows)}});
}

Result<Json> get_workflow(const Json& arguments) {
  Result<std::filesystem::path> folder = app_data_dir();
  if (!folder) return Failure{folder.error()};
  Result<std::string> id = required_string_arg(arguments, "workflowId");
  if (!id) return Failure{id.error()};
  Result<Json> workflow = store::find_workflow(folder.value(), id.value());
  if (!workflow) return Failure{workflow.error()};
  return json_text_result(std::move(workflow).value());
}

Result<Json> save_workflow(const Json& arguments) {
  if (!arguments.is_object() || !arguments.contains("workflow")) {
    return Failure{"Missing workflow"};
  }
  const std::optional<std::uint64_t> expected = expected_stamp(arguments);
  Result<std::filesystem::path> folder = app_data_dir();
  if (!folder) return Failure{folder.error()};
  Result<Json> stored = store::store_workflow(folder.value(), arguments.at("workflow"), expected);
  if (!stored) return Failure{stored.error()};
  return json_text_result(std::move(stored).value());
}

Result<Json> delete_workflow(const Json& arguments) {
  Result<std::string> id = required_string_arg(arguments, "workflowId");
  if (!id) return Failure{id.error()};
  const std::optional<std::uint64_t> expected = expected_stamp(arguments);
  if (!expected) return Failure{"Missing expectedUpdatedAt"};
  Result<std::filesystem::path> folder = app_data_dir();
  if (!folder) return Failure{folder.error()};
  if (store::Problem problem = store::remove_workflow(folder.value(), id.value(), *expected)) {
    return Failure{*problem};
  }
  return json_text_result(Json{{"deleted", id.value()}});
}

Json workflow_summaries(const Json& workflows) {
  Json summaries = Json::array();
  for (const Json& workflow : workflows) {
    Json summary = Json::object();
    for (const char* key : {"description", "id", "kind", "name", "updatedAt"}) {
      summary[key] = json_member(workflow, key);
    }
    summaries.push_back(std::move(summary));
  }
  return summaries;
}

}  // namespace lq::agent

#include "tools/project_creation/plan_project.h"

#include "common/helpers.h"
#include "project/new_project.h"
#include "tools/project_creation/folder_binding.h"
#include "tools/project_creation/folder_project.h"

namespace lq::agent {

Result<Json> write_plan_project_reply(PlanProject plan) {
  const auto words = footage_words_for_clips(read_transcripts_store(plan.folder), plan.sizes);
  const Json& word_list = words ? json_member(*words, "words") : Json(nullptr);
  const std::size_t word_count = word_list.is_array() ? word_list.size() : 0;
  Json document =
      new_project_document(plan.name.value_or(plan.default_name), plan.sources, plan.clips,
                           plan.canvas.width, plan.canvas.height, words ? *words : Json(nullptr));
  const auto written = write_folder_plan_project(plan.folder, document, plan.name);
  if (!written) return Failure{written.error()};
  Json reply{{"clips", plan.clips.size()},
             {"durationSec", plan.total_sec},
             {"filledStartedProject", written.value().filled},
             {"name", written.value().name},
             {"orientation", plan.shape},
             {"projectId", written.value().project_id},
             {"sources", plan.sources.size()},
             {"transcriptWords", word_count},
             {"unusedSources", plan.sources.size() - plan.used_sources}};
  if (!plan.skipped.empty()) reply["skippedFiles"] = plan.skipped;
  open_created_project(written.value().project_id, reply);
  return reply;
}

Result<Json> append_plan_reply(const std::string& project_id, const std::filesystem::path& folder,
                               const std::vector<PlanFile>& plan, double total_sec,
                               const std::string& shape) {
  const auto applied = plan_into_open_project(project_id, folder, plan);
  if (!applied) return Failure{applied.error()};
  return Json{{"addedAfterExistingEdit", true},
              {"clips", plan.size()},
              {"durationSec", total_sec},
              {"message", json_member(applied.value(), "message")},
              {"name", saved_project_name(project_id)},
              {"orientation", shape},
              {"projectId", project_id}};
}

std::string orientation_group_keys(const std::map<std::string, std::size_t>& counts) {
  std::string text;
  for (const auto& [shape, count] : counts) text += (text.empty() ? "" : ", ") + shape;
  return text;
}

std::string orientation_group_items(const std::map<std::string, std::size_t>& counts) {
  std::string text;
  for (const auto& [shape, count] : counts) {
    text += (text.empty() ? "" : ", ") + std::string("orientation \"") + shape + "\" (" +
            std::to_string(count) + " " + shape_label(shape) + ")";
  }
  return text;
}

}  // namespace lq::agent

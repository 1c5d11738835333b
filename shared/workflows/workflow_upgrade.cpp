#include "workflow_upgrade.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace lq::workflows {
namespace {

constexpr std::string_view kSupersededNonverbalName = "Nonverbal highlights";
constexpr std::string_view kRetiredNonverbalSettings[] = {"referenceSourceSec", "referenceKeepSec",
                                                          "durationExponent"};

Json* first_with_id(Json& document, std::string_view id) {
  for (Json& workflow : document.at("workflows")) {
    const auto found = workflow.find("id");
    if (found != workflow.end() && found->is_string() && *found == id) return &workflow;
  }
  return nullptr;
}

bool is_one_of(const Json& value, const std::vector<std::string_view>& texts) {
  return value.is_string() &&
         std::find(texts.begin(), texts.end(), value.get_ref<const std::string&>()) != texts.end();
}

void raise_stamp(Json& workflow, std::uint64_t now) {
  const auto previous = workflow.at("updatedAt").get<std::uint64_t>();
  workflow["updatedAt"] = std::max(now, previous + 1);
}

}  // namespace

bool upgrade_nonverbal_workflow(Json& document, const Json& builtin,
                                const SupersededTexts& superseded, std::uint64_t now) {
  Json* workflow = first_with_id(document, kNonverbalId);
  if (!workflow) return false;
  Json& instructions = (*workflow)["instructions"];
  const bool superseded_instructions = is_one_of(instructions, superseded.instructions);
  if (!superseded_instructions && instructions != builtin.at("instructions")) return false;

  bool changed = superseded_instructions;
  instructions = builtin.at("instructions");
  Json& name = (*workflow)["name"];
  if (name == kSupersededNonverbalName) {
    name = builtin.at("name");
    changed = true;
  }
  Json& description = (*workflow)["description"];
  if (is_one_of(description, superseded.descriptions)) {
    description = builtin.at("description");
    changed = true;
  }
  Json& settings = (*workflow)["settings"];
  for (const std::string_view key : kRetiredNonverbalSettings) {
    if (settings.erase(std::string(key)) > 0) changed = true;
  }
  if (changed) raise_stamp(*workflow, now);
  return changed;
}

bool upgrade_talking_workflow(Json& document, const Json& builtin,
                              const SupersededTexts& superseded, std::uint64_t now) {
  Json* workflow = first_with_id(document, kTalkingId);
  if (!workflow || !is_one_of((*workflow)["instructions"], superseded.instructions)) return false;
  (*workflow)["instructions"] = builtin.at("instructions");
  Json& description = (*workflow)["description"];
  if (is_one_of(description, superseded.descriptions)) description = builtin.at("description");
  raise_stamp(*workflow, now);
  return true;
}

}  // namespace lq::workflows

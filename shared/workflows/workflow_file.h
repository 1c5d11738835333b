// The saved-workflow document "workflows.json" and its records: the checks every document passes
// before the store uses or writes it. The checks only read; a value that passes goes on unchanged.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lq::workflows {

using Json = nlohmann::json;

// Success, or the sentence of the first rule that was broken.
using Problem = std::optional<std::string>;

inline constexpr std::size_t kMaxWorkflows = 100;

// One record: the first broken rule of id, name, kind, description, instructions and settings
// (a visual workflow's sampling settings included). "updatedAt" is not looked at.
Problem validate_workflow(const Json& workflow);

// The whole document: version 1, at most kMaxWorkflows valid records with unique ids, each with
// an unsigned integer "updatedAt".
Problem parse_workflow_file(const Json& document);

// The number under `key` of `settings`, from `minimum` to `maximum` with both allowed.
Problem check_number_setting(const Json& settings, std::string_view key, double minimum,
                             double maximum);

}  // namespace lq::workflows

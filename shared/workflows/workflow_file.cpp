#include "workflow_file.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "text/unicode_text.h"

namespace lq::workflows {
namespace {

constexpr std::size_t kMaxIdChars = 80;
constexpr std::size_t kMaxNameChars = 100;
constexpr std::size_t kMaxDescriptionBytes = 500;
constexpr std::size_t kMaxInstructionsChars = 20000;
constexpr std::string_view kCaptureOrder = "embedded-then-filename";

bool is_valid_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdChars) return false;
  for (const char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* string_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// The shortest text that reads back as the same double; "10", not "10.0".
std::string format_bound(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

Problem check_visual_settings(const Json& settings) {
  const std::string* order = string_member(settings, "captureOrder");
  if (!order || *order != kCaptureOrder) return "captureOrder must be embedded-then-filename";
  if (Problem problem = check_number_setting(settings, "sampleIntervalSec", 0.25, 10)) {
    return problem;
  }
  const Json* frames = member(settings, "maxFirstPassFrames");
  if (!frames || !frames->is_number_unsigned()) return "maxFirstPassFrames must be an integer";
  const auto count = frames->get<std::uint64_t>();
  if (count < 2 || count > 24) return "maxFirstPassFrames must be 2 to 24";
  return std::nullopt;
}

}  // namespace

Problem check_number_setting(const Json& settings, std::string_view key, double minimum,
                             double maximum) {
  const Json* value = member(settings, key);
  if (!value || !value->is_number()) return std::string(key) + " must be a number";
  const double number = value->get<double>();
  if (!std::isfinite(number) || number < minimum || number > maximum) {
    return std::string(key) + " must be between " + format_bound(minimum) + " and " +
           format_bound(maximum);
  }
  return std::nullopt;
}

Problem validate_workflow(const Json& workflow) {
  const std::string* id = string_member(workflow, "id");
  if (!id) return "Workflow ID is missing";
  if (!is_valid_id(*id)) return "Workflow ID must use lowercase letters, numbers, or hyphens";

  const std::string* name = string_member(workflow, "name");
  if (!name) return "Workflow name is missing";
  if (char_count(*name) > kMaxNameChars || is_blank(*name)) {
    return "Workflow name must be 1 to 100 characters";
  }

  const std::string* kind = string_member(workflow, "kind");
  if (!kind) return "Workflow kind is missing";
  if (*kind != "visual" && *kind != "talking" && *kind != "custom") {
    return "Workflow kind must be visual, talking, or custom";
  }

  const std::string* description = string_member(workflow, "description");
  if (!description) return "Workflow description is missing";
  if (description->size() > kMaxDescriptionBytes) return "Workflow description is too long";

  const std::string* instructions = string_member(workflow, "instructions");
  if (!instructions) return "Workflow instructions are missing";
  if (char_count(*instructions) > kMaxInstructionsChars || is_blank(*instructions)) {
    return "Workflow instructions must be 1 to 20,000 characters";
  }

  const Json* settings = member(workflow, "settings");
  if (!settings || !settings->is_object()) return "Workflow settings must be an object";
  if (*kind == "visual") return check_visual_settings(*settings);
  return std::nullopt;
}

Problem parse_workflow_file(const Json& document) {
  const Json* version = member(document, "version");
  // 1.0 is a double and does not count.
  if (!version || !version->is_number_integer() || *version != 1) {
    return "Unsupported workflow file version";
  }
  const Json* workflows = member(document, "workflows");
  if (!workflows || !workflows->is_array()) return "Workflow file has no workflows array";
  if (workflows->size() > kMaxWorkflows) return "Workflow file has too many profiles";

  std::set<std::string, std::less<>> seen;
  for (const Json& workflow : *workflows) {
    if (Problem problem = validate_workflow(workflow)) return problem;
    if (!seen.insert(workflow.at("id").get<std::string>()).second) {
      return "Workflow IDs must be unique";
    }
    const Json* stamp = member(workflow, "updatedAt");
    if (!stamp || !stamp->is_number_unsigned()) return "Workflow updatedAt must be a timestamp";
  }
  return std::nullopt;
}

}  // namespace lq::workflows

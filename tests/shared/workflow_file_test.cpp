#include "workflows/workflow_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lq::workflows {
namespace {

Json visual_workflow() {
  return Json::parse(R"({"id": "trip", "name": "Trip", "kind": "visual", "description": "",
    "instructions": "Cut it.", "settings": {"captureOrder": "embedded-then-filename",
    "sampleIntervalSec": 1, "maxFirstPassFrames": 24}})");
}

Json talking_workflow() {
  return Json::parse(R"({"id": "talk", "name": "Talk", "kind": "talking", "description": "d",
    "instructions": "Cut words.", "settings": {}})");
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// One change to a valid record: the member at `pointer` set to `value` (JSON text, so numbers keep
// the form they are written in), or removed when `value` is empty.
struct RecordCase {
  const char* label;
  bool visual;
  std::string pointer;
  std::optional<std::string> value;
  std::optional<std::string> message;
};

class ValidateWorkflow : public testing::TestWithParam<RecordCase> {};

TEST_P(ValidateWorkflow, GivesTheFirstBrokenRule) {
  const RecordCase& c = GetParam();
  Json workflow = c.visual ? visual_workflow() : talking_workflow();
  const Json::json_pointer pointer(c.pointer);
  if (c.value) {
    workflow[pointer] = Json::parse(*c.value);
  } else {
    workflow[pointer.parent_pointer()].erase(pointer.back());
  }
  EXPECT_EQ(validate_workflow(workflow), c.message);
}

std::string quoted(const std::string& text) {
  return Json(text).dump();
}

const std::string kEuro = "\xE2\x82\xAC";  // three bytes, one character

INSTANTIATE_TEST_SUITE_P(
    Records, ValidateWorkflow,
    testing::Values(
        RecordCase{"id_number", false, "/id", "42", "Workflow ID is missing"},
        RecordCase{"id_null", false, "/id", "null", "Workflow ID is missing"},
        RecordCase{"id_empty", false, "/id", "\"\"",
                   "Workflow ID must use lowercase letters, numbers, or hyphens"},
        RecordCase{"id_80", false, "/id", quoted(repeat("a", 80)), std::nullopt},
        RecordCase{"id_81", false, "/id", quoted(repeat("a", 81)),
                   "Workflow ID must use lowercase letters, numbers, or hyphens"},
        RecordCase{"id_hyphen", false, "/id", "\"-\"", std::nullopt},
        RecordCase{"id_hyphens", false, "/id", "\"a--b-\"", std::nullopt},
        RecordCase{"id_upper", false, "/id", "\"My-Flow\"",
                   "Workflow ID must use lowercase letters, numbers, or hyphens"},
        RecordCase{"id_underscore", false, "/id", "\"my_flow\"",
                   "Workflow ID must use lowercase letters, numbers, or hyphens"},
        RecordCase{"id_accent", false, "/id", "\"caf\xC3\xA9\"",
                   "Workflow ID must use lowercase letters, numbers, or hyphens"},
        RecordCase{"name_missing", false, "/name", std::nullopt, "Workflow name is missing"},
        RecordCase{"name_spaces", false, "/name", "\"   \"",
                   "Workflow name must be 1 to 100 characters"},
        RecordCase{"name_unicode_space", false, "/name", "\"\\u3000\\u00a0\"",
                   "Workflow name must be 1 to 100 characters"},
        RecordCase{"name_100_wide_chars", false, "/name", quoted(repeat(kEuro, 100)), std::nullopt},
        RecordCase{"name_101", false, "/name", quoted(repeat("n", 101)),
                   "Workflow name must be 1 to 100 characters"},
        RecordCase{"name_padded", false, "/name", "\"  Trip  \"", std::nullopt},
        RecordCase{"kind_missing", false, "/kind", std::nullopt, "Workflow kind is missing"},
        RecordCase{"kind_case", false, "/kind", "\"Visual\"",
                   "Workflow kind must be visual, talking, or custom"},
        RecordCase{"custom_kind", false, "/kind", "\"custom\"", std::nullopt},
        RecordCase{"description_empty", false, "/description", "\"\"", std::nullopt},
        RecordCase{"description_500_bytes", false, "/description", quoted(repeat("d", 500)),
                   std::nullopt},
        RecordCase{"description_501_bytes", false, "/description", quoted(repeat("d", 501)),
                   "Workflow description is too long"},
        RecordCase{"description_bytes_not_chars", false, "/description", quoted(repeat(kEuro, 167)),
                   "Workflow description is too long"},
        RecordCase{"description_missing", false, "/description", std::nullopt,
                   "Workflow description is missing"},
        RecordCase{"description_null", false, "/description", "null",
                   "Workflow description is missing"},
        RecordCase{"instructions_missing", false, "/instructions", std::nullopt,
                   "Workflow instructions are missing"},
        RecordCase{"instructions_20000", false, "/instructions", quoted(repeat(kEuro, 20000)),
                   std::nullopt},
        RecordCase{"instructions_20001", false, "/instructions", quoted(repeat("i", 20001)),
                   "Workflow instructions must be 1 to 20,000 characters"},
        RecordCase{"instructions_line_breaks", false, "/instructions", "\"\\n\\r\\n\"",
                   "Workflow instructions must be 1 to 20,000 characters"},
        RecordCase{"talking_settings_missing", false, "/settings", std::nullopt,
                   "Workflow settings must be an object"},
        RecordCase{"talking_settings_null", false, "/settings", "null",
                   "Workflow settings must be an object"},
        RecordCase{"talking_settings_array", false, "/settings", "[]",
                   "Workflow settings must be an object"},
        RecordCase{"talking_settings_anything", false, "/settings", R"({"x": [1, 2]})",
                   std::nullopt},
        RecordCase{"extra_keys", false, "/extra", R"({"kept": true})", std::nullopt},
        RecordCase{"stamp_ignored", false, "/updatedAt", "-5", std::nullopt},
        RecordCase{"visual_settings_empty", true, "/settings", "{}",
                   "captureOrder must be embedded-then-filename"},
        RecordCase{"capture_order_other", true, "/settings/captureOrder", "\"filename\"",
                   "captureOrder must be embedded-then-filename"},
        RecordCase{"interval_quarter", true, "/settings/sampleIntervalSec", "0.25", std::nullopt},
        RecordCase{"interval_ten", true, "/settings/sampleIntervalSec", "10", std::nullopt},
        RecordCase{"interval_ten_double", true, "/settings/sampleIntervalSec", "1e1", std::nullopt},
        RecordCase{"interval_low", true, "/settings/sampleIntervalSec", "0.2",
                   "sampleIntervalSec must be between 0.25 and 10"},
        RecordCase{"interval_high", true, "/settings/sampleIntervalSec", "10.5",
                   "sampleIntervalSec must be between 0.25 and 10"},
        RecordCase{"interval_negative", true, "/settings/sampleIntervalSec", "-1",
                   "sampleIntervalSec must be between 0.25 and 10"},
        RecordCase{"interval_string", true, "/settings/sampleIntervalSec", "\"1\"",
                   "sampleIntervalSec must be a number"},
        RecordCase{"interval_missing", true, "/settings/sampleIntervalSec", std::nullopt,
                   "sampleIntervalSec must be a number"},
        RecordCase{"frames_two", true, "/settings/maxFirstPassFrames", "2", std::nullopt},
        RecordCase{"frames_one", true, "/settings/maxFirstPassFrames", "1",
                   "maxFirstPassFrames must be 2 to 24"},
        RecordCase{"frames_25", true, "/settings/maxFirstPassFrames", "25",
                   "maxFirstPassFrames must be 2 to 24"},
        RecordCase{"frames_double", true, "/settings/maxFirstPassFrames", "24.0",
                   "maxFirstPassFrames must be an integer"},
        RecordCase{"frames_negative", true, "/settings/maxFirstPassFrames", "-1",
                   "maxFirstPassFrames must be an integer"},
        RecordCase{"frames_string", true, "/settings/maxFirstPassFrames", "\"24\"",
                   "maxFirstPassFrames must be an integer"},
        RecordCase{"frames_missing", true, "/settings/maxFirstPassFrames", std::nullopt,
                   "maxFirstPassFrames must be an integer"},
        RecordCase{"visual_extra_setting", true, "/settings/durationExponent", "1.5",
                   std::nullopt}),
    [](const testing::TestParamInfo<RecordCase>& param_info) {
      return std::string(param_info.param.label);
    });

TEST(ValidateWorkflow, RefusesValuesThatAreNotObjects) {
  for (const char* text : {"null", "[]", "\"trip\"", "7"}) {
    EXPECT_EQ(validate_workflow(Json::parse(text)), "Workflow ID is missing") << text;
  }
}

TEST(CheckNumberSetting, PrintsEachBoundInItsShortestForm) {
  const Json settings = Json::parse(R"({"n": 100.5})");
  EXPECT_EQ(check_number_setting(settings, "n", 0.1, 100), "n must be between 0.1 and 100");
  EXPECT_EQ(check_number_setting(settings, "n", 1, 2.5), "n must be between 1 and 2.5");
  EXPECT_EQ(check_number_setting(settings, "n", 100, 100.5), std::nullopt);
  EXPECT_EQ(check_number_setting(Json::array(), "n", 0, 1), "n must be a number");
}

// A document with `count` valid records, ids "w0", "w1", ...
Json document_with(std::size_t count) {
  Json document = Json::parse(R"({"version": 1, "workflows": []})");
  for (std::size_t i = 0; i < count; ++i) {
    Json workflow = talking_workflow();
    workflow["id"] = "w" + std::to_string(i);
    workflow["updatedAt"] = std::uint64_t{5};
    document["workflows"].push_back(workflow);
  }
  return document;
}

struct DocumentCase {
  const char* label;
  std::string text;
  std::optional<std::string> message;
};

class ParseWorkflowFile : public testing::TestWithParam<DocumentCase> {};

TEST_P(ParseWorkflowFile, GivesTheFirstBrokenRule) {
  EXPECT_EQ(parse_workflow_file(Json::parse(GetParam().text)), GetParam().message);
}

const std::string kRecord =
    R"({"id": "a", "name": "A", "kind": "custom", "description": "", "instructions": "Go.",
        "settings": {}, "updatedAt": 3})";
const std::string kNameless =
    R"({"id": "a", "kind": "custom", "description": "", "instructions": "Go.", "settings": {},
        "updatedAt": 3})";

INSTANTIATE_TEST_SUITE_P(
    Documents, ParseWorkflowFile,
    testing::Values(
        DocumentCase{"empty_list", R"({"version": 1, "workflows": []})", std::nullopt},
        DocumentCase{"extra_top_level_key", R"({"version": 1, "workflows": [], "x": 1})",
                     std::nullopt},
        DocumentCase{"version_missing", R"({"workflows": []})",
                     "Unsupported workflow file version"},
        DocumentCase{"version_two", R"({"version": 2, "workflows": []})",
                     "Unsupported workflow file version"},
        DocumentCase{"version_string", R"({"version": "1", "workflows": []})",
                     "Unsupported workflow file version"},
        DocumentCase{"version_double", R"({"version": 1.0, "workflows": []})",
                     "Unsupported workflow file version"},
        DocumentCase{"version_without_list", R"({"version": 2})",
                     "Unsupported workflow file version"},
        DocumentCase{"array", R"([{"version": 1}])", "Unsupported workflow file version"},
        DocumentCase{"list_missing", R"({"version": 1})", "Workflow file has no workflows array"},
        DocumentCase{"list_object", R"({"version": 1, "workflows": {}})",
                     "Workflow file has no workflows array"},
        DocumentCase{"duplicate_id",
                     R"({"version": 1, "workflows": [)" + kRecord + "," + kRecord + "]}",
                     "Workflow IDs must be unique"},
        DocumentCase{"duplicate_id_without_name",
                     R"({"version": 1, "workflows": [)" + kRecord + "," + kNameless + "]}",
                     "Workflow name is missing"},
        DocumentCase{"stamp_missing",
                     R"({"version": 1, "workflows": [{"id": "a", "name": "A", "kind": "custom",
                        "description": "", "instructions": "Go.", "settings": {}}]})",
                     "Workflow updatedAt must be a timestamp"},
        DocumentCase{"stamp_negative",
                     R"({"version": 1, "workflows": [{"id": "a", "name": "A", "kind": "custom",
                        "description": "", "instructions": "Go.", "settings": {},
                        "updatedAt": -1}]})",
                     "Workflow updatedAt must be a timestamp"},
        DocumentCase{"stamp_fraction",
                     R"({"version": 1, "workflows": [{"id": "a", "name": "A", "kind": "custom",
                        "description": "", "instructions": "Go.", "settings": {},
                        "updatedAt": 1.5}]})",
                     "Workflow updatedAt must be a timestamp"},
        DocumentCase{"stamp_zero",
                     R"({"version": 1, "workflows": [{"id": "a", "name": "A", "kind": "custom",
                        "description": "", "instructions": "Go.", "settings": {},
                        "updatedAt": 0}]})",
                     std::nullopt}),
    [](const testing::TestParamInfo<DocumentCase>& param_info) {
      return std::string(param_info.param.label);
    });

TEST(ParseWorkflowFile, CountsEntriesBeforeLookingAtThem) {
  EXPECT_EQ(parse_workflow_file(document_with(100)), std::nullopt);
  Json too_many = document_with(101);
  too_many["workflows"][0] = "not a record";
  EXPECT_EQ(parse_workflow_file(too_many), "Workflow file has too many profiles");
}

}  // namespace
}  // namespace lq::workflows

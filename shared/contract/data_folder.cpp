#include "data_folder.h"

namespace lq {

namespace {

std::string joined(std::string_view key, std::string_view request_id, std::string_view suffix) {
  std::string name(key);
  if (!request_id.empty()) name.append(".").append(request_id);
  return name.append(suffix);
}

}  // namespace

std::string bridge_request_name(std::string_view key) {
  return joined(key, {}, kBridgeRequestSuffix);
}

std::string bridge_request_part_name(std::string_view key, std::string_view request_id) {
  return joined(key, request_id, ".agent-request.json.part");
}

std::string bridge_result_name(std::string_view key, std::string_view request_id) {
  return joined(key, request_id, ".agent-result.json");
}

bool is_published_request_name(std::string_view name) {
  for (const std::string_view suffix : {kBridgeRequestSuffix, kVisualRequestSuffix}) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  }
  return false;
}

}  // namespace lq

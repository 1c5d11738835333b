#include "json_reading.h"

namespace lq {

nlohmann::json::parser_callback_t json_depth_limit(bool& too_deep) {
  using Event = nlohmann::json::parse_event_t;
  // `depth` counts the arrays and objects around the one that starts; returning false skips it.
  return [&too_deep](int depth, Event event, nlohmann::json&) {
    const bool starts = event == Event::array_start || event == Event::object_start;
    if (starts && depth >= kMaxJsonDepth) too_deep = true;
    return !too_deep;
  };
}

std::string json_error_text(const nlohmann::json::exception& error) {
  std::string message = error.what();
  if (const auto tag_end = message.find("] ");
      message.starts_with("[json.") && tag_end != std::string::npos) {
    message.erase(0, tag_end + 2);
  }
  return message;
}

}  // namespace lq

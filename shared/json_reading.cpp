#include "json_reading.h"

#include <charconv>
#include <optional>

namespace lq {
namespace {

// Reads the decimal number at the front of `text` and drops it; none when there is no digit.
std::optional<std::size_t> take_number(std::string_view& text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

nlohmann::json::parser_callback_t json_depth_limit(bool& too_deep) {
  using Event = nlohmann::json::parse_event_t;
  // `depth` counts the arrays and objects around the one that starts; returning false skips it.
  return [&too_deep](int depth, Event event, nlohmann::json&) {
    const bool starts = event == Event::array_start || event == Event::object_start;
    if (starts && depth >= kMaxJsonDepth) too_deep = true;
    return !too_deep;
  };
}

OutsideJson read_outside_json(std::string_view text) {
  bool too_deep = false;
  try {
    nlohmann::json value = nlohmann::json::parse(text, json_depth_limit(too_deep));
    if (too_deep) return {.too_deep = true};
    return {.value = std::move(value)};
  } catch (const nlohmann::json::exception& error) {
    if (too_deep) return {.too_deep = true};
    return {.error = json_error_text(error)};
  }
}

std::string json_too_deep_text() {
  return "JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

std::string json_byte_order_mark_text() {
  return json_error_at("syntax error while parsing value - unexpected byte-order mark", 1, 1);
}

std::string json_error_at(std::string_view message, std::size_t line, std::size_t column) {
  return std::string(message) + " at line " + std::to_string(line) + " column " +
         std::to_string(column);
}

std::string json_error_text(const nlohmann::json::exception& error) {
  std::string_view message = error.what();
  if (const auto tag_end = message.find("] ");
      message.starts_with("[json.") && tag_end != std::string_view::npos) {
    message.remove_prefix(tag_end + 2);
  }
  // The library puts the position first: "parse error at line 2, column 5: <what went wrong>".
  std::string_view rest = message;
  if (take(rest, "parse error at line ")) {
    const auto line = take_number(rest);
    const bool column_follows = line && take(rest, ", column ");
    const auto column = column_follows ? take_number(rest) : std::nullopt;
    if (column && take(rest, ": ")) return json_error_at(rest, *line, *column);
    return std::string(message);
  }
  // A byte offset is no line and column; the reader is told what went wrong alone.
  rest = message;
  if (take(rest, "parse error at byte ") && take_number(rest) && take(rest, ": ")) {
    return std::string(rest);
  }
  rest = message;
  if (take(rest, "parse error: ")) return std::string(rest);
  return std::string(message);
}

}  // namespace lq

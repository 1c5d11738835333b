// What one tool family answers for one "tools/call": it declined the name (not one of its tools,
// nothing done), answered with a tool result, or failed with the sentence for the assistant. The
// core asks the families in turn and stops at the first that does not decline.
#pragma once

#include <string>
#include <utility>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

class ToolOutcome {
 public:
  static ToolOutcome declined() { return ToolOutcome(Kind::declined, nullptr, {}); }
  static ToolOutcome answered(Json tool_result) {
    return ToolOutcome(Kind::answered, std::move(tool_result), {});
  }
  static ToolOutcome failed(std::string message) {
    return ToolOutcome(Kind::failed, nullptr, std::move(message));
  }
  // A tool body's Result: its value is the tool result, its failure the sentence.
  static ToolOutcome from(Result<Json> result) {
    if (!result) return failed(result.error());
    return answered(std::move(result).value());
  }

  bool is_declined() const { return kind_ == Kind::declined; }
  bool is_failed() const { return kind_ == Kind::failed; }
  const Json& result() const { return result_; }
  const std::string& error() const { return error_; }

 private:
  enum class Kind { declined, answered, failed };
  ToolOutcome(Kind kind, Json result, std::string error)
      : kind_(kind), result_(std::move(result)), error_(std::move(error)) {}

  Kind kind_;
  Json result_;
  std::string error_;
};

}  // namespace lq::agent

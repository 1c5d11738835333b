// The sentence of a failed Result<void>, none on success, so that a test compares an outcome with
// one EXPECT_EQ against std::nullopt or the sentence it expects.
#pragma once

#include <optional>
#include <string>

#include "result.h"

namespace lq::test {

inline std::optional<std::string> error_of(const Result<void>& outcome) {
  if (outcome) return std::nullopt;
  return outcome.error();
}

}  // namespace lq::test

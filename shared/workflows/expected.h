// The saved-workflow store's one error style: a value, or the English sentence that says what went
// wrong. Callers pass the sentence on unchanged.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lq::workflows {

// Success, or the sentence of the first rule that was broken.
using Problem = std::optional<std::string>;

struct Failure {
  std::string message;
};

template <typename T>
class Expected {
 public:
  Expected(T value) : state_(std::move(value)) {}            // NOLINT: implicit by design
  Expected(Failure failure) : state_(std::move(failure)) {}  // NOLINT: implicit by design

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const std::string& error() const { return std::get<Failure>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace lq::workflows

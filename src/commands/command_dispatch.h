// Command dispatch: the pages reach the core only through named commands. A request carries the
// command name, one JSON object of camelCase arguments, the calling window's label and an answer
// handle that answers exactly once. The router matches names exactly, takes arguments out of the
// request with the shell's extraction texts, and runs synchronous arms inline and asynchronous arms
// on the blocking pool it is given. An in-order arm runs on the pool too, but each of its calls
// only after the one before on its lane has answered: a setting written twice in quick succession,
// or a monitor started and at once stopped, ends as the page's last word, not as whichever pool
// thread came last.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json_reading.h"
#include "result.h"

namespace lq {

using Json = nlohmann::json;

// Answers one page request. Exactly one of resolve/reject takes effect; later calls are ignored.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(Json result) = 0;
  virtual void reject(std::string error) = 0;
};

// Sends ordered messages to a callback the page created (a progress channel such as "onProgress").
class Channel {
 public:
  virtual ~Channel() = default;
  virtual void send(Json message) = 0;
  // One binary message, as a JSON binary value; the bridge's channel hands it to the page as
  // base64 text.
  virtual void send_bytes(std::string_view bytes) {
    send(Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  }
  // True once the page that made the channel is gone, so nothing sent reaches it any more.
  virtual bool closed() const { return false; }
};

// Runs blocking work off the calling thread. The shell supplies a thread pool; tests supply their
// own.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void post(std::function<void()> task) = 0;
};

struct Invocation {
  std::string command;
  Json args = Json::object();
  std::string window_label;
  std::shared_ptr<Responder> responder;
  // Turns a channel argument of the page ({"__lqChannel": id}) into a live channel; null in tests
  // that need none.
  std::function<std::shared_ptr<Channel>(const Json&)> open_channel;
};

// The error of a command: the sentence the page sees, unchanged.
struct CommandError {
  std::string message;
};

// A module's failure becomes the command's error, its sentence unchanged.
template <typename T>
T value_or_throw(Result<T> result) {
  if (!result) throw CommandError{result.error()};
  return std::move(result).value();
}

inline void throw_if(const Result<void>& outcome) {
  if (!outcome) throw CommandError{outcome.error()};
}

// Argument extraction with the shell's texts:
//   "command <name> missing required key <key>"
//   "invalid args `<key>` for command `<name>`: <reason>"
// Each throws CommandError; arms let it propagate and the router answers with its message.
class Args {
 public:
  explicit Args(const Invocation& invocation) : invocation_(invocation) {}

  template <typename T>
  T required(std::string_view key) const;
  template <typename T>
  std::optional<T> optional(std::string_view key) const;
  std::shared_ptr<Channel> channel(std::string_view key) const;

  const std::string& command() const { return invocation_.command; }
  const std::string& window_label() const { return invocation_.window_label; }

  // Throws the extraction text for a value that is there but unusable; arms that check a value
  // further than its type use it too, so every such refusal reads alike.
  [[noreturn]] void invalid(std::string_view key, std::string_view reason) const;

 private:
  const Json* find(std::string_view key) const;
  [[noreturn]] void missing(std::string_view key) const;

  const Invocation& invocation_;
};

enum class Arm { kSync, kAsync, kInOrder };

struct CommandSpec {
  std::string name;
  Arm arm = Arm::kSync;
  // When set, only the window labelled "main" may call the command; any other window gets this
  // text.
  std::optional<std::string> main_window_only_error;
  // Returns the command's JSON result (null for none) or throws CommandError.
  std::function<Json(const Args&)> body;
  // In-order arms that name one lane share it (a start and its stop); without a name, the
  // command's calls have a lane of their own.
  std::string lane;
};

class CommandRouter {
 public:
  explicit CommandRouter(std::shared_ptr<TaskRunner> runner);

  // Names are 12 to 40 bytes; a spec outside that range or a second spec of one name is a
  // programming error and throws std::logic_error.
  void add(CommandSpec spec);

  // Returns false, answering nothing, when no command has this exact name; the caller then rejects
  // the request with not_found_text(). Otherwise the command has answered (sync) or its task has
  // started.
  bool handle_invoke(Invocation invocation) const;

  static std::string not_found_text(std::string_view name);

 private:
  class OrderedLane;
  struct Entry {
    CommandSpec spec;
    std::shared_ptr<OrderedLane> lane;  // in-order arms only
  };

  std::shared_ptr<TaskRunner> runner_;
  std::vector<Entry> commands_;  // kept sorted by (length, name) for the exact-match lookup
  std::map<std::string, std::shared_ptr<OrderedLane>, std::less<>> lanes_;
};

namespace detail {

// The JSON reader converts between numbers and booleans without complaint (-1 read as 4294967295,
// 1.5 as 1, true as 1), so numeric parameters are checked here first: a wrapped or truncated id
// would reach the wrong job or process.
template <typename T>
Result<void> check_number(const Json& value) {
  if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
    if (value.is_boolean()) return Failure{"type must be number, but is boolean"};
  }
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    using Limits = std::numeric_limits<T>;
    const auto out_of_range = [&] { return Failure{"number out of range: " + value.dump()}; };
    if (value.is_number_float()) {
      const double d = value.get<double>();
      if (std::trunc(d) != d)
        return Failure{"number must be a whole number, but is " + value.dump()};
      const double upper = std::ldexp(1.0, Limits::digits);  // exclusive, exact in a double
      const double lower = Limits::is_signed ? -upper : 0.0;
      if (!(d >= lower && d < upper)) return out_of_range();
    } else if (value.is_number_unsigned()) {
      if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(Limits::max())) {
        return out_of_range();
      }
    } else if (value.is_number_integer()) {
      const auto v = value.get<std::int64_t>();
      if constexpr (Limits::is_signed) {
        if (v < static_cast<std::int64_t>(Limits::min()) ||
            v > static_cast<std::int64_t>(Limits::max())) {
          return out_of_range();
        }
      } else if (v < 0 || static_cast<std::uint64_t>(v) > Limits::max()) {
        return out_of_range();
      }
    }
  }
  return {};
}

}  // namespace detail

template <typename T>
T Args::required(std::string_view key) const {
  auto value = optional<T>(key);
  if (!value) missing(key);
  return std::move(*value);
}

template <typename T>
std::optional<T> Args::optional(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (const auto checked = detail::check_number<T>(*value); !checked) invalid(key, checked.error());
  try {
    return value->get<T>();
  } catch (const nlohmann::json::exception& error) {
    invalid(key, json_error_text(error));
  }
}

}  // namespace lq

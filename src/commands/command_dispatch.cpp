#include "commands/command_dispatch.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace lq {
namespace {

constexpr std::size_t kShortestName = 12;
constexpr std::size_t kLongestName = 40;
constexpr std::string_view kMainWindow = "main";
constexpr std::string_view kChannelKey = "__lqChannel";

// Shorter names first, then byte order: the lookup narrows by length before it compares bytes.
bool name_before(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Runs one arm's body and answers the page once with its result or its error sentence.
void run_body(const std::function<Json(const Args&)>& body, const Invocation& invocation) {
  const Args args(invocation);
  try {
    invocation.responder->resolve(body(args));
  } catch (const CommandError& error) {
    invocation.responder->reject(error.message);
  } catch (const std::exception& error) {
    invocation.responder->reject(error.what());
  } catch (...) {
    // Asynchronous bodies run on pool threads, where an escaping exception would end the process.
    invocation.responder->reject("command " + invocation.command + " failed");
  }
}

}  // namespace

// Runs its tasks on a runner one at a time, in the order they were posted: while one drain task is
// on the runner, later posts only join its queue. The lane holds no runner, so the last reference
// to a runner is never dropped by one of the runner's own tasks.
class CommandRouter::OrderedLane : public std::enable_shared_from_this<OrderedLane> {
 public:
  void post(TaskRunner& runner, std::function<void()> task) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      if (draining_) return;
      draining_ = true;
    }
    runner.post([lane = shared_from_this()] { lane->drain(); });
  }

 private:
  void drain() {
    for (;;) {
      std::function<void()> task;
      {
        const std::lock_guard lock(mutex_);
        if (queue_.empty()) {
          draining_ = false;
          return;
        }
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool draining_ = false;
};

const Json* Args::find(std::string_view key) const {
  const Json& args = invocation_.args;
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

void Args::missing(std::string_view key) const {
  throw CommandError{"command " + invocation_.command + " missing required key " +
                     std::string(key)};
}

void Args::invalid(std::string_view key, std::string_view reason) const {
  throw CommandError{"invalid args `" + std::string(key) + "` for command `" + invocation_.command +
                     "`: " + std::string(reason)};
}

std::shared_ptr<Channel> Args::channel(std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) missing(key);
  const auto id = value->is_object() ? value->find(kChannelKey) : value->end();
  if (!value->is_object() || id == value->end() || !id->is_number_integer()) {
    invalid(key, "expected a channel, but is " + value->dump());
  }
  if (!invocation_.open_channel) invalid(key, "this request cannot open channels");
  auto channel = invocation_.open_channel(*value);
  if (!channel) invalid(key, "unknown channel " + id->dump());
  return channel;
}

CommandRouter::CommandRouter(std::shared_ptr<TaskRunner> runner) : runner_(std::move(runner)) {}

void CommandRouter::add(CommandSpec spec) {
  if (spec.name.size() < kShortestName || spec.name.size() > kLongestName) {
    throw std::logic_error("command name outside 12 to 40 bytes: " + spec.name);
  }
  if (!spec.body) throw std::logic_error("command without a body: " + spec.name);
  if (spec.arm != Arm::kSync && !runner_) {
    throw std::logic_error("asynchronous command without a task runner: " + spec.name);
  }
  const auto at = std::lower_bound(commands_.begin(), commands_.end(), spec.name,
                                   [](const Entry& existing, const std::string& name) {
                                     return name_before(existing.spec.name, name);
                                   });
  if (at != commands_.end() && at->spec.name == spec.name) {
    throw std::logic_error("command added twice: " + spec.name);
  }
  if (!spec.lane.empty() && spec.arm != Arm::kInOrder) {
    throw std::logic_error("a lane for a command that is not in order: " + spec.name);
  }
  std::shared_ptr<OrderedLane> lane;
  if (spec.arm == Arm::kInOrder) {
    auto& shared = lanes_[spec.lane.empty() ? spec.name : spec.lane];
    if (!shared) shared = std::make_shared<OrderedLane>();
    lane = shared;
  }
  commands_.insert(at, Entry{std::move(spec), std::move(lane)});
}

bool CommandRouter::handle_invoke(Invocation invocation) const {
  const std::string_view name = invocation.command;
  if (name.size() < kShortestName || name.size() > kLongestName) return false;
  const auto at = std::lower_bound(commands_.begin(), commands_.end(), name,
                                   [](const Entry& existing, std::string_view wanted) {
                                     return name_before(existing.spec.name, wanted);
                                   });
  if (at == commands_.end() || at->spec.name != name) return false;
  const CommandSpec& spec = at->spec;

  if (spec.main_window_only_error && invocation.window_label != kMainWindow) {
    invocation.responder->reject(*spec.main_window_only_error);
    return true;
  }
  if (spec.arm == Arm::kSync) {
    run_body(spec.body, invocation);
    return true;
  }
  auto task = [body = spec.body, invocation = std::move(invocation)] {
    run_body(body, invocation);
  };
  if (at->lane) {
    at->lane->post(*runner_, std::move(task));
  } else {
    runner_->post(std::move(task));
  }
  return true;
}

std::string CommandRouter::not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace lq

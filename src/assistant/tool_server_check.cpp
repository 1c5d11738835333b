#include "assistant/tool_server_check.h"

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "os/files.h"
#include "os/process.h"
#include "os_error.h"
#include "text/unicode_text.h"

namespace lq::assistant {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kAnswerLimit = std::chrono::seconds(5);
constexpr auto kExitPoll = std::chrono::milliseconds(20);

// Compact, keys in name order, one line each.
constexpr std::string_view kRequests =
    "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"initialize\",\"params\":{\"capabilities\":{},"
    "\"clientInfo\":{\"name\":\"lumenquill-check\",\"version\":\"1\"},\"protocolVersion\":"
    "\"2025-06-18\"}}\n"
    "{\"id\":2,\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"params\":{}}\n"
    "{\"id\":3,\"jsonrpc\":\"2.0\",\"method\":\"tools/list\",\"params\":{}}\n"
    "{\"id\":4,\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"params\":{\"arguments\":{},"
    "\"name\":\"list_projects\"}}\n";

struct Output {
  std::string bytes;
  int error = 0;
};

// A missing member, or a member of a non-object, reads as null.
const Json& member(const Json& value, const char* key) {
  static const Json null;
  if (!value.is_object()) return null;
  const auto it = value.find(key);
  return it == value.end() ? null : *it;
}

Result<Json> find_mcp_response(const std::vector<Json>& lines, std::int64_t id) {
  for (const Json& line : lines) {
    const Json& found = member(line, "id");
    if (found.is_number_integer() && found.get<std::int64_t>() == id) return line;
  }
  return Failure{"MCP response " + std::to_string(id) + " is missing"};
}

bool any_object_with(const Json& array, const char* key, std::string_view text) {
  if (!array.is_array()) return false;
  for (const Json& item : array) {
    const Json& value = member(item, key);
    if (value.is_string() && value.get<std::string>() == text) return true;
  }
  return false;
}

using Requirement = bool (*)(const Json& result);
struct AnswerCheck {
  std::int64_t id;
  Requirement passes;
  const char* failure;
};

constexpr AnswerCheck kAnswerChecks[] = {
    {1,
     [](const Json& result) {
       const Json& name = member(member(result, "serverInfo"), "name");
       return name.is_string() && name.get<std::string>() == "lumenquill-agent";
     },
     "MCP initialize failed"},
    {2, [](const Json& result) { return result.is_object(); }, "MCP ping failed"},
    {3,
     [](const Json& result) {
       return any_object_with(member(result, "tools"), "name", "list_projects");
     },
     "MCP tool discovery failed"},
    {4,
     [](const Json& result) {
       const Json& is_error = member(result, "isError");
       return !(is_error.is_boolean() && is_error.get<bool>()) &&
              any_object_with(member(result, "content"), "type", "text");
     },
     "MCP project read failed"},
};

void end_child(os::PipedChild& child) {
  os::kill_process(child.pid);
  child.input.close();
  os::reap_child(child.pid);
}

Result<void> talk_to(os::PipedChild& child) {
  // The reader owns the output pipe and drains it while the requests go in, so the tool server
  // never blocks on a full pipe. After an early failure it is left to finish by itself once the
  // ended child's pipe closes.
  std::promise<Output> collected;
  std::future<Output> output = collected.get_future();
  std::thread([fd = std::move(child.output), done = std::move(collected)]() mutable {
    Output result;
    char buffer[8192];
    for (;;) {
      const os::ReadBytes read = os::read_some(fd.get(), buffer, sizeof buffer);
      if (read.error != 0) {
        result.error = read.error;
        break;
      }
      if (read.bytes == 0) break;
      result.bytes.append(buffer, read.bytes);
    }
    fd.close();
    done.set_value(std::move(result));
  }).detach();

  if (const int error = os::write_to_pipe(child.input.get(), kRequests); error != 0)
    return Failure{"Could not send MCP request: " + os_error_text(error)};
  child.input.close();

  const auto deadline = Clock::now() + kAnswerLimit;
  std::optional<os::ChildExit> ended;
  while (!(ended = os::poll_child_exit(child.pid))) {
    if (Clock::now() >= deadline) return Failure{"MCP server did not respond within 5 seconds"};
    std::this_thread::sleep_for(kExitPoll);
  }
  if (ended->wait_error != 0) return Failure{os_error_text(ended->wait_error)};
  // Reaped here, so the ending's kill and wait find nothing left.
  child.pid = -1;
  if (!ended->exited || ended->exit_code != 0) return Failure{"MCP server exited with an error"};

  const Output out = output.get();
  if (out.error != 0) return Failure{os_error_text(out.error)};
  return check_mcp_output(out.bytes);
}

}  // namespace

Result<void> check_mcp_output(std::string_view bytes) {
  const std::string text = lossy_utf8(bytes);
  std::vector<Json> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    try {
      lines.push_back(Json::parse(line));
    } catch (const Json::parse_error& error) {
      return Failure{std::string("Invalid MCP response: ") + error.what()};
    }
    start = end + 1;
  }
  for (const AnswerCheck& check : kAnswerChecks) {
    const auto answer = find_mcp_response(lines, check.id);
    if (!answer) return Failure{answer.error()};
    if (!check.passes(member(answer.value(), "result"))) return Failure{check.failure};
  }
  return {};
}

Result<void> check_tool_server(const std::filesystem::path& tool_server) {
  os::PipedChild child = os::start_piped_program(tool_server, {});
  if (child.start_error != 0)
    return Failure{"Could not start MCP server: " + os_error_text(child.start_error)};
  if (!child.input.is_open()) {
    end_child(child);
    return Failure{"Could not open MCP input"};
  }
  if (!child.output.is_open()) {
    end_child(child);
    return Failure{"Could not read MCP response"};
  }
  auto outcome = talk_to(child);
  if (child.pid > 0) end_child(child);
  return outcome;
}

}  // namespace lq::assistant

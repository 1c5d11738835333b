// A JSON-RPC client over a real tool server process: sends one request, waits for its reply line
// and parses it. Each client runs its own process on the data folder it is given.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "agent_process.h"

namespace lq::test {

using Json = nlohmann::json;

class AgentClient {
 public:
  explicit AgentClient(const std::filesystem::path& data_dir)
      : process_(LQ_AGENT_BINARY, data_dir) {}

  // The whole reply object; a null value when no reply came.
  Json request(const std::string& method, const Json& params = nullptr) {
    Json message{{"id", ++next_id_}, {"jsonrpc", "2.0"}, {"method", method}};
    if (!params.is_null()) message["params"] = params;
    process_.send_line(message.dump());
    const auto line = process_.read_line();
    if (!line) {
      ADD_FAILURE() << "no reply to " << message.dump().substr(0, 200);
      return nullptr;
    }
    return Json::parse(*line);
  }
  Json result(const std::string& method, const Json& params = nullptr) {
    return request(method, params)["result"];
  }
  // The tool result of "tools/call".
  Json call(const std::string& tool, const Json& arguments = nullptr) {
    Json params{{"name", tool}};
    if (!arguments.is_null()) params["arguments"] = arguments;
    return result("tools/call", params);
  }
  Json initialize(const Json& client_info) {
    return result("initialize", {{"clientInfo", client_info}, {"protocolVersion", "2025-06-18"}});
  }

  AgentProcess& process() { return process_; }

 private:
  AgentProcess process_;
  int next_id_ = 0;
};

// The text of a tool result's one text part.
inline std::string result_text(const Json& result) {
  if (!result.contains("content") || result["content"].empty()) return {};
  return result["content"][0].value("text", std::string());
}

// The parsed JSON of a tool result's text.
inline Json result_json(const Json& result) {
  return Json::parse(result_text(result));
}

}  // namespace lq::test

#include "server/protocol.h"

#include <string>

#include "common/helpers.h"
#include "server/prompts.h"
#include "text/unicode_text.h"
#include "tools/catalog.h"
#include "tools/dispatch.h"

namespace lq::agent {

const std::string_view kInstructions =
    "Lumenquill edits the user's videos on their computer. Use it, not FFmpeg or your own scripts, "
    "whenever the user names Lumenquill or wants a video edited, made or exported, so they can see "
    "and change the result. Keep replies short, friendly and plain.\n"
    "\n"
    "First call app_status. If Lumenquill is not running, ask the user to open it and tell you "
    "when it is ready; do nothing else until then.\n"
    "\n"
    "Do what was asked, at the size it was asked:\n"
    "- One change or a few (remove silences, add captions, trim a clip, export): do just that on "
    "the open project, say in a line what changed, and let the user ask for the next. Look only at "
    "the clips the task needs. get_editing_guide part \"tasks\" covers steps and new videos; part "
    "\"titles\", text.\n"
    "- A whole edit from raw footage (a folder of clips, \"cut these into a video\", \"make a "
    "Highlights\"): get_editing_guide, and follow it. A folder path on its own means this, unless "
    "you are already working on a project together: then ask whether to add the clips to it.\n"
    "- A project by name: open_project, then get_timeline. Do what the user asked; if nothing, say "
    "in a line what it holds and suggest two or three things that fit.\n"
    "- \"What can I do?\", \"how does this work?\", ideas: get_editing_guide part \"help\".\n"
    "If a request could mean more than one thing, ask one short question. Files are never moved, "
    "renamed or changed.\n"
    "\n"
    "No request yet (\"hi\"): reply in one short message, close to this, and wait:\n"
    "\n"
    "  Lumenquill is ready. You can:\n"
    "  - **Let me edit it**: put the clips for one video in a folder and paste its path here. I'll "
    "pick the best parts and cut them together.\n"
    "  - **Work on a project**: <the open one, or the few most recent from list_projects>. Ask for "
    "one change at a time, or the whole edit.\n"
    "  - **Build it together**: I'll start a project, add the files you name, and we go step by "
    "step.\n"
    "  Ask me \"what can I do?\" for ideas.\n"
    "\n"
    "No tool names, no list of features.\n";

namespace {

constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

Json reply(const Json& id, Json result) {
  return rpc_result(id, std::move(result));
}

Json error_reply(const Json& id, int code, std::string message) {
  return Json{
      {"error", {{"code", code}, {"message", std::move(message)}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

Json initialize_result() {
  return Json{
      {"capabilities",
       {{"experimental", {{"lumenquill", {{"capabilityRevision", 2}, {"schemaRevision", 2}}}}},
        {"prompts", {{"listChanged", false}}},
        {"tools", {{"listChanged", false}}}}},
      {"instructions", kInstructions},
      {"protocolVersion", kProtocolVersion},
      {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}}};
}

// "params" when it is an object; anything else reads as an object without keys.
const Json& param(const Json& request, const char* key) {
  return json_member(json_member(request, "params"), key);
}

// A tool's failure is a tool result marked as an error, never a JSON-RPC error.
Json call_tool(const Json& request) {
  const Json& name = param(request, "name");
  auto result = dispatch_tool_call(name.is_string() ? name.get_ref<const std::string&>() : "",
                                   param(request, "arguments"));
  if (!result) return error_result(result.error());
  return std::move(result).value();
}

Json get_prompt_reply(const Json& id, const Json& request) {
  const Json& name = param(request, "name");
  const std::string prompt_name = name.is_string() ? name.get<std::string>() : "";
  if (name.is_string()) {
    if (auto prompt = get_prompt(prompt_name, param(request, "arguments"))) {
      return reply(id, std::move(*prompt));
    }
  }
  return error_reply(id, kInvalidParams, "Unknown prompt " + echoed(prompt_name));
}

}  // namespace

Json rpc_result(const Json& id, Json result) {
  return Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

std::optional<std::string_view> written_result(const Json& request) {
  if (!request.is_object() || !request.contains("id") ||
      json_member(request, "method") != "tools/list") {
    return std::nullopt;
  }
  static const std::string catalog = write_json(tools_list());
  return catalog;
}

std::optional<Json> handle_request(const Json& request) {
  if (!request.is_object()) return std::nullopt;
  const auto id = request.find("id");
  if (id == request.end()) return std::nullopt;

  const auto method = request.find("method");
  const std::string_view name =
      method != request.end() && method->is_string() ? method->get_ref<const std::string&>() : "";
  if (name == "initialize") return reply(*id, initialize_result());
  if (name == "ping") return reply(*id, Json::object());
  if (name == "tools/list") return reply(*id, tools_list());
  if (name == "tools/call") return reply(*id, call_tool(request));
  if (name == "prompts/list") return reply(*id, prompts_list());
  if (name == "prompts/get") return get_prompt_reply(*id, request);
  return error_reply(*id, kMethodNotFound, "Method not found");
}

}  // namespace lq::agent

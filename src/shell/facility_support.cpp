#include <exception>
#include <string>

#include "shell/shell_facilities.h"

namespace lq::shell {
namespace {

bool holds_nul(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (value.is_array() || value.is_object()) {
    for (const auto& item : value) {
      if (holds_nul(item)) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> argument_with_nul(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  for (const auto& [key, value] : args.items()) {
    if (key == "data" || key == "payload" || key == "value") continue;
    if (key.find('\0') != std::string::npos || holds_nul(value)) return key;
  }
  return std::nullopt;
}

void answer_call(const FacilityCall& call, std::string_view facility,
                 const std::function<Json(const Args&)>& body) {
  const Invocation invocation{.command = std::string(facility) + ":" + call.operation,
                              .args = call.args,
                              .window_label = call.window_label,
                              .responder = call.responder,
                              .open_channel = call.open_channel};
  const Args args(invocation);
  try {
    call.responder->resolve(body(args));
  } catch (const UnknownOperation&) {
    call.responder->reject(CommandRouter::not_found_text(invocation.command));
  } catch (const CommandError& error) {
    call.responder->reject(error.message);
  } catch (const std::exception& error) {
    call.responder->reject(error.what());
  }
}

}  // namespace lq::shell

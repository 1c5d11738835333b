#include <exception>

#include "shell/shell_facilities.h"

namespace lq::shell {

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

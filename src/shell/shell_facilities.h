// The shell's own facilities: events, windows, web views, path helpers, the application's identity
// and closing handles. The file, dialog, process, opener and store facilities are in facility.h.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_dispatch.h"
#include "shell/facility.h"

namespace lq::shell {

class AppShell;
class EventHub;
struct AppContext;

// Runs one operation's body on the calling thread and answers the page with its result or its
// error sentence; arguments are read with the command texts ("command window:set_size missing
// required key width"). An operation the facility does not serve answers "Command <name> not
// found".
void answer_call(const FacilityCall& call, std::string_view facility,
                 const std::function<Json(const Args&)>& body);

// The first argument of a facility call that holds a NUL character, by its key ("paths" for a
// string inside the array "paths"); none when there is none. Paths and names go to the system as
// C strings, which end at the first NUL, so such a call would act on another file than the one its
// scope was checked for. The contents a call carries ("data", "payload", "value") may hold any
// text.
std::optional<std::string> argument_with_nul(const Json& args);

std::unique_ptr<Facility> make_event_facility(EventHub& events);
std::unique_ptr<Facility> make_window_facility(AppShell& shell);
std::unique_ptr<Facility> make_webview_facility(AppShell& shell);
std::unique_ptr<Facility> make_path_facility();
// Reads the context for as long as the facility lives.
std::unique_ptr<Facility> make_app_facility(const AppContext& context);
std::unique_ptr<Facility> make_resources_facility(std::shared_ptr<Resources> resources);

// The operation names no facility serves: the body throws it.
struct UnknownOperation {};

}  // namespace lq::shell

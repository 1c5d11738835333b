// The tool server's side of the editor bridge: the only way it makes the running application do
// anything. Both programs share the folder "visual-agent" of the data folder; for each command the
// tool server publishes one request file there and polls for the matching result file, and the
// application keeps presence files that say whether it runs and which project its editor shows.
//
// A request is published as a hard link, which is never made over an existing name, so at most one
// request per file key ("_app", or a project id) waits to be taken and a pending one is never
// replaced. The application takes a request by renaming it away; a request still under the
// published name at the deadline was never taken and is withdrawn. Results carry the request id,
// so a result meant for another request (or another process) is left where it is. A request stops
// waiting as soon as the application process that was present when it went out has ended, or once
// the application's presence has stayed away a while (then it is reported closed, or not
// responding while that process still runs).
//
// Every operation runs on the main thread and blocks until it ends. The per-project revision cache
// is process-wide behind its own mutex, held only for one lookup or one store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "contract/data_folder.h"
#include "os/process.h"
#include "result.h"

namespace lq::agent {

// A presence record older than this belongs to an application that has gone.
inline constexpr std::uint64_t kPresenceFreshMs = 10'000;

inline constexpr std::string_view kAppNotRunning =
    "Lumenquill is not running. Ask the user to open the Lumenquill app, then retry.";
inline constexpr std::string_view kEditorBusy =
    "The editor is busy with another agent request. Retry shortly.";
inline constexpr std::string_view kEditorRefused = "The editor refused the request";
inline constexpr std::string_view kInvalidEditorCommand = "Invalid editor command";
inline constexpr std::string_view kRequestNotTaken =
    "Lumenquill did not pick up the request, so nothing changed. Keep the project open in the "
    "editor and retry.";
inline constexpr std::string_view kAnswerTooLarge =
    "Lumenquill's answer was too large to read, so it was dropped. Ask for less at a time.";
inline constexpr std::string_view kAppClosedBeforeTaking =
    "Lumenquill closed before it picked up the request, so nothing changed. Ask the user to open "
    "the Lumenquill app, then retry.";
inline constexpr std::string_view kAppClosedBeforeAnswering =
    "Lumenquill closed before it answered; it may have made part of the change or none of it. Once "
    "it is open again, check the result (get_timeline, get_transcript or the matching status tool) "
    "before retrying, so the same edit is not made twice.";
inline constexpr std::string_view kAppClosedWhileOpening =
    "Lumenquill closed while opening the project, which is saved. Ask the user to open the "
    "Lumenquill app, then open it with open_project; do not make it again.";
// An application whose process runs but whose presence has lapsed is frozen or stuck in a long
// task, not closed: it may still come back and carry out what it took.
inline constexpr std::string_view kAppNotResponding =
    "Lumenquill is open but not responding, so the request was not sent and nothing changed. Ask "
    "the user to check Lumenquill (it may be busy or frozen), then retry.";
inline constexpr std::string_view kAppNotRespondingBeforeTaking =
    "Lumenquill is open but stopped responding before it picked up the request, so nothing "
    "changed. Ask the user to check Lumenquill (it may be busy or frozen), then retry.";
inline constexpr std::string_view kAppNotRespondingBeforeAnswering =
    "Lumenquill took the request but stopped responding before it answered; it is still open and "
    "may have made part of the change or none of it. Once it responds again, check the result "
    "(get_timeline, get_transcript or the matching status tool) before retrying, so the same edit "
    "is not made twice.";
inline constexpr std::string_view kRequestNotAnswered =
    "Lumenquill took the request but has not answered yet; it may still be working on it. Check "
    "the result (get_timeline, get_transcript or the matching status tool) before retrying, so the "
    "same edit is not made twice.";

// The largest request the application reads (it refuses longer ones unanswered).
inline constexpr std::size_t kMaxRequestBytes = 2'000'000;
inline constexpr std::string_view kRequestTooLarge =
    "This request is too large for Lumenquill (over 2 MB), so it was not sent. Send less at a "
    "time.";

// The bridge folder, made private to this user when missing (a loose one is tightened); another
// user's folder is refused ("The bridge folder <path> belongs to another user, so the tool server
// will not use it. Ask the user to remove it and restart Lumenquill."), anything else with the
// system's text. Only this user may put requests, results and presence records there: whoever can
// write the folder can drive the editor.
Result<std::filesystem::path> private_bridge_folder();

// True when `record` is an object whose "lastSeenMs" is a JSON integer of 0 or more, written
// without fraction or exponent, at most 10,000 ms before `now_ms` (a stamp after it counts as 0 ms
// old).
bool presence_is_fresh(const Json& record, std::uint64_t now_ms);

// "app-presence.json" holds a fresh record, in a bridge folder and a file of this user's own. A
// record that names the application's process (its id, start time and process-id namespace) counts
// only while that process runs.
bool app_is_running();

// The "projectId" string of a fresh "editor-presence.json" (whose process, if named, runs); none
// when the record is missing, stale, or names no string.
std::optional<std::string> editor_project_id();

// True when "app-presence.json" is there but stale while the process it names still runs: the
// application has stopped keeping its presence without having ended.
bool app_is_unresponsive();

// The process a presence record (or the pause file) names by "processId", "processStart" and
// "processSpace"; none when it names none, as an older application wrote them.
std::optional<os::ProcessIdentity> named_process(const Json& record);

// The application process present now, as the presence records name it (the application's, else
// the editor's), one that has just ended included; none when they name none (an older application).
// Whoever waits on the application stops once it has ended: nothing will answer then.
std::optional<os::ProcessIdentity> present_application();
// True once `application` has ended; never for none, nor for one that cannot be looked at.
bool application_has_ended(const std::optional<os::ProcessIdentity>& application);

// How waiting for the editor to show a project ended.
enum class EditorWait { shown, still_loading, application_closed };

// `shown` as soon as the editor shows the project (checked at once, then every 250 ms);
// `still_loading` once 20 seconds have passed; `application_closed` as soon as the application
// process present at the start has ended.
EditorWait wait_for_editor_project(std::string_view project_id);

// None once the editor shows the project (waited for as above); else `still_loading` after 20 s, or
// kAppClosedWhileOpening when the application ended first, so nobody is told to retry soon against
// an application that has gone.
std::optional<std::string> wait_for_opened_project(std::string_view project_id,
                                                   std::string_view still_loading);

// None when the editor shows the project; else the sentence asking the user to open it there,
// naming the project by its saved "name" (its id when the file cannot be loaded), or
// kAppNotResponding when the application has stopped responding.
std::optional<std::string> require_open_project(std::string_view project_id);

// An application-wide command: refused with kAppNotRunning (nothing written) unless the
// application's presence is fresh, or with kAppNotResponding when its process runs regardless. The
// whole result object when the application answered "ok": true; else the bridge's or the
// application's sentence.
Result<Json> send_app_request(Json command, std::uint64_t deadline_seconds);

// A command on the project the editor shows: refused unless it shows it; carries the revision the
// last answer on this project gave as "basedOnRevision"; a string "revision" in the answer replaces
// the cached one.
Result<Json> send_editor_command(std::string_view project_id, Json command,
                                 std::uint64_t deadline_seconds);

// The file name of the client's session lease in "agent-sessions", which every request then carries
// as "senderSession" (with "sentAtMs" and "expiresAtMs", the time its sender stops waiting); none
// while no session is open.
void set_request_sender_session(std::optional<std::string> lease_name);

// SIGTERM, SIGINT and SIGHUP end the process as before, but a request waiting under the published
// name is first taken back, so an application started later never carries it out.
void withdraw_requests_on_signal();

// "<Unix ms>-<process id>-<Unix ns>": unique to one request of one process.
std::string make_request_id();

// The one JSON value of a request or result file, or the reader's message.
Result<Json> decode_bridge_message(std::string_view bytes);

// True when `message` is an object whose "requestId" is a string equal to `request_id`.
bool result_matches_request(std::string_view request_id, const Json& message);

}  // namespace lq::agent

// Requests to end the application from outside (SIGTERM, from a session manager or `kill`):
// instead of ending at once, the process hears them on a file descriptor, so that the event loop
// can close the application the way its own windows close.
#pragma once

namespace lq::platform {

// The read end of a pipe that receives one byte per request, from the first call on (the handlers
// are installed then). The descriptor is non-blocking and lives as long as the process.
int termination_requests();
// Takes the requests waiting on that descriptor; how many there were.
int take_termination_requests();

}  // namespace lq::platform

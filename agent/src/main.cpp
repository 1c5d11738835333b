// lumenquill_agent: the tool server that AI clients start over standard input and output.
#include <csignal>

#include "bridge/editor_bridge.h"
#include "server/stdio_server.h"

int main() {
  // A client that closes its end must not kill the server mid-reply; writes then fail and are
  // dropped.
  std::signal(SIGPIPE, SIG_IGN);
  lq::agent::withdraw_requests_on_signal();
  return lq::agent::run_stdio_server();
}

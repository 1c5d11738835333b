// The tool server's main loop over standard input and output: one JSON-RPC message per line,
// answered one at a time in the order received, each reply one line of compact JSON. Unparsable
// lines are dropped without a word; the end of input, a read failure or a line that is not UTF-8
// ends the loop. It keeps the client's session lease (see session.h) and refuses tool calls while
// the user has taken over.
#pragma once

#include <optional>
#include <string>

namespace lq::agent {

// Reads lines from a file descriptor through a buffer. A line ends at a line feed, which is removed
// together with a carriage return directly before it; a last line without a line feed is returned
// as it stands (a trailing carriage return kept).
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line, or none at the end of input or on a read failure.
  std::optional<std::string> next();

 private:
  bool fill();

  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;  // first byte of the next line
  std::size_t scan_ = 0;   // bytes before this hold no line feed of the next line
  bool eof_ = false;
};

// Runs the loop on the given descriptors until the input ends; returns the process exit status.
int run_stdio_server(int in_fd = 0, int out_fd = 1);

}  // namespace lq::agent

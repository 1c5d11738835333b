#include "stdio_server.h"

#include <unistd.h>

#include <cerrno>

#include "json_text.h"
#include "protocol.h"

namespace lq::agent {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Writes the whole line; a failure (the client closed its end) drops the reply and the loop goes
// on.
void write_line(int fd, std::string line) {
  line.push_back('\n');
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

bool LineReader::fill() {
  if (eof_) return false;
  if (start_ > 0) {
    buffer_.erase(0, start_);
    scan_ -= start_;
    start_ = 0;
  }
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + kReadChunk);
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data() + old_size, kReadChunk);
  } while (n < 0 && errno == EINTR);
  buffer_.resize(old_size + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n <= 0) eof_ = true;
  return n > 0;
}

std::optional<std::string> LineReader::next() {
  for (;;) {
    const std::size_t lf = buffer_.find('\n', scan_);
    if (lf != std::string::npos) {
      std::size_t end = lf;
      if (end > start_ && buffer_[end - 1] == '\r') --end;
      std::string line = buffer_.substr(start_, end - start_);
      start_ = scan_ = lf + 1;
      return line;
    }
    scan_ = buffer_.size();
    if (!fill()) break;
  }
  if (start_ < buffer_.size()) {
    std::string rest = buffer_.substr(start_);
    start_ = scan_ = buffer_.size();
    return rest;
  }
  return std::nullopt;
}

int run_stdio_server(int in_fd, int out_fd) {
  LineReader reader(in_fd);
  while (auto line = reader.next()) {
    if (!is_valid_utf8(*line)) break;
    const auto message = read_json(*line);
    if (!message) continue;
    if (auto reply = handle_request(*message)) write_line(out_fd, write_json(*reply));
  }
  return 0;
}

}  // namespace lq::agent

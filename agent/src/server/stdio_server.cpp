#include "server/stdio_server.h"

#include <memory>

#include "common/helpers.h"
#include "common/json_text.h"
#include "file_io.h"
#include "os/files.h"
#include "server/protocol.h"
#include "server/session.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Writes the whole line; a failure (the client closed its end) drops the reply and the loop goes
// on.
void write_line(int fd, std::string line) {
  line.push_back('\n');
  lq::write_all(fd, line);
}

// One message with the connection's own work around the methods: the session opens on the first
// "initialize" that names a client, the turn-state hook and paused calls are answered here, and
// every other tool call is marked busy on the lease while it runs.
std::optional<Json> serve_message(std::unique_ptr<AssistantSession>& session, const Json& message) {
  if (!session) session = AssistantSession::open(message);
  if (json_member(message, "method") != "tools/call") return handle_request(message);

  const auto id = message.find("id");
  const bool has_id = id != message.end();
  const Json& params = json_member(message, "params");
  const Json& name = json_member(params, "name");
  if (name == kTurnStateTool) {
    if (!has_id) return std::nullopt;
    if (session) session->record_turn_state(json_member(params, "arguments"));
    return rpc_result(*id, text_result("{}"));
  }
  // A message without an id runs nothing, so it is neither refused nor marked.
  if (!has_id) return handle_request(message);
  if (is_paused()) return rpc_result(*id, error_result(std::string(kPauseText)));
  if (!session) return handle_request(message);
  session->start_tool_call(name.is_string() ? name.get_ref<const std::string&>() : "",
                           json_member(params, "arguments"));
  auto reply = handle_request(message);
  session->end_tool_call();
  return reply;
}

// The reply's text with a numeric id written exactly as the request wrote it: the reader turns an
// integer past 64 bits into a double, and a client matches replies by the id's text.
std::string reply_text(const Json& reply, const Json& message, std::string_view line) {
  const auto id = message.find("id");
  if (id == message.end() || !id->is_number() || !reply.is_object() || !reply.contains("id")) {
    return write_json(reply);
  }
  const auto written = member_number_text(line, "id");
  if (!written) return write_json(reply);
  std::string text = "{";
  for (const auto& [key, value] : reply.items()) {
    if (text.size() > 1) text += ',';
    text += write_json(key) + ":" + (key == "id" ? std::string(*written) : write_json(value));
  }
  return text + "}";
}

// The reply to a request whose result is already written: the envelope of rpc_result around the
// result's bytes, sent piece by piece, so a large constant result is neither copied nor
// reallocated for each request.
void write_written_reply(int fd, const Json& message, std::string_view line,
                         std::string_view result) {
  const Json& id = message["id"];
  const auto number = id.is_number() ? member_number_text(line, "id") : std::nullopt;
  const std::string head = R"({"id":)" + (number ? std::string(*number) : write_json(id)) +
                           R"(,"jsonrpc":"2.0","result":)";
  for (const std::string_view part : {std::string_view(head), result, std::string_view("}\n")}) {
    if (lq::write_all(fd, part) != 0) return;
  }
}

// The protocol's "Invalid Request" error for a line that nests too deep, with the line's own id
// text; none when the line has no id a reply could carry (a notification, or an id that is itself
// no string or number).
std::optional<std::string> too_deep_reply(std::string_view line) {
  const auto id_text = member_value_text(line, "id");
  if (!id_text) return std::nullopt;
  const auto id = read_json(*id_text);
  if (!id || !(id->is_string() || id->is_number())) return std::nullopt;
  const Json error{{"code", kInvalidRequest},
                   {"message", "Invalid Request: " + json_too_deep_text()}};
  return R"({"error":)" + write_json(error) + R"(,"id":)" + std::string(*id_text) +
         R"(,"jsonrpc":"2.0"})";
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
  const os::ReadBytes read = os::read_some(fd_, buffer_.data() + old_size, kReadChunk);
  buffer_.resize(old_size + read.bytes);
  if (read.bytes == 0) eof_ = true;
  return read.bytes > 0;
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
  // Ends (and deletes its lease) when the input ends.
  std::unique_ptr<AssistantSession> session;
  while (auto line = reader.next()) {
    if (!is_valid_utf8(*line)) break;
    const auto parsed = parse_json_text(*line);
    if (!parsed) {
      // Well-formed JSON deeper than the reader goes is still a request with an id it may wait on.
      if (parsed.error() == json_too_deep_text()) {
        if (auto reply = too_deep_reply(*line)) write_line(out_fd, std::move(*reply));
      }
      continue;
    }
    const Json& message = parsed.value();
    if (const auto result = written_result(message)) {
      write_written_reply(out_fd, message, *line, *result);
      continue;
    }
    if (auto reply = serve_message(session, message)) {
      write_line(out_fd, reply_text(*reply, message, *line));
    }
  }
  return 0;
}

}  // namespace lq::agent

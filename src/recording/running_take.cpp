#include "recording/running_take.h"

namespace lq::recording {
namespace {

bool starts_character(unsigned char byte) {
  return byte < 0x80 || byte > 0xBF;
}

}  // namespace

// The last `limit` bytes of `text`, from the first byte there that starts a UTF-8 character.
std::string keep_end_at_boundary(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  for (std::size_t i = text.size() - limit; i < text.size(); ++i) {
    if (starts_character(static_cast<unsigned char>(text[i]))) return text.substr(i);
  }
  return {};
}

void push_output_tail_line(OutputTail& tail, std::string line) {
  tail.push_back(keep_end_at_boundary(std::move(line), kOutputTailLineBytes));
  while (tail.size() > kOutputTailLines) tail.pop_front();
}

std::string last_tail_lines(const OutputTail& tail, std::size_t count) {
  std::string text;
  const std::size_t first = tail.size() > count ? tail.size() - count : 0;
  for (std::size_t i = first; i < tail.size(); ++i) {
    if (i > first) text += '\n';
    text += tail[i];
  }
  return text;
}

bool reports_full_disk(std::string_view line) {
  // ffmpeg prints the system's text for ENOSPC after the write that failed.
  return line.find("No space left on device") != std::string_view::npos;
}

std::string encoder_failure_text(const OutputTail& tail, std::size_t count) {
  for (const auto& line : tail) {
    if (reports_full_disk(line)) return "Your disk is full. Free up some space and try again.";
  }
  return last_tail_lines(tail, count);
}

}  // namespace lq::recording

#include "media/libav_common.h"

#include <mutex>

#include "os/files.h"

namespace lq::agent::libav {

std::string error_string(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string overran(std::string_view tool, std::chrono::seconds limit) {
  return std::string(tool) + " did not finish within " + std::to_string(limit.count()) +
         " seconds and was stopped";
}

void ErrorLines::log(void* context, int level, const char* format, va_list args) {
  ErrorLines* lines = current_;
  if (!lines || level > AV_LOG_ERROR) return;
  char line[1024];
  av_log_format_line2(context, level, format, args, line, sizeof line, &lines->print_prefix_);
  lines->text_ += line;
}

thread_local ErrorLines* ErrorLines::current_ = nullptr;

void quiet_libraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(&ErrorLines::log);
  });
}

std::optional<std::string> refused_input(const std::string& path) {
  const os::FileFacts facts = os::file_facts(path);
  if (facts.ok() && !facts.regular) return path + " is not a regular file";
  return std::nullopt;
}

Result<InputPtr> open_input(const std::string& path, const std::string& url) {
  quiet_libraries();
  if (auto refused = refused_input(path)) return Failure{std::move(*refused)};
  AVFormatContext* raw = nullptr;
  if (const int error = avformat_open_input(&raw, url.c_str(), nullptr, nullptr); error < 0) {
    return Failure{url + ": " + error_string(error)};
  }
  InputPtr input(raw);
  if (const int error = avformat_find_stream_info(input.get(), nullptr); error < 0) {
    return Failure{url + ": could not find codec parameters: " + error_string(error)};
  }
  return input;
}

}  // namespace lq::agent::libav

#include "helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app_folders.h"

namespace lq::agent {

Result<std::filesystem::path> app_data_dir() {
  if (const char* value = std::getenv(std::string(kAppDataOverrideVar).c_str());
      value && is_valid_utf8(value)) {
    return std::filesystem::path(value);
  }
  // The desktop application keeps its data here; both programs must meet in the same folder.
  if (auto folder = app_data_folder()) return *folder;
  return Failure{std::string(kAppDataUnavailable)};
}

Json text_part(std::string text) {
  return Json{{"type", "text"}, {"text", std::move(text)}};
}

Json text_result(std::string text) {
  return Json{{"content", Json::array({text_part(std::move(text))})}};
}

Json json_text_result(Json value) {
  return Json{{"content", Json::array({text_part(write_json(value))})}};
}

Json error_result(std::string message) {
  return Json{{"content", Json::array({text_part(std::move(message))})}, {"isError", true}};
}

const Json& json_member(const Json& object, std::string_view key) {
  static const Json null_value = nullptr;
  if (!object.is_object()) return null_value;
  const auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

Result<std::string> required_string_arg(const Json& args, std::string_view key) {
  if (args.is_object()) {
    const auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return Failure{"Missing " + std::string(key)};
}

std::uint64_t now_unix_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

std::size_t char_count(std::string_view text) {
  std::size_t chars = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

namespace {

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// The code point that starts at `i` and its length in bytes; the text is taken as valid UTF-8.
std::pair<std::uint32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
  if (i + len > text.size()) len = text.size() - i;
  std::uint32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  return {cp, len};
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [cp, len] = decode_at(text, begin);
    if (!is_white_space(cp)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the first byte of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode_at(text, start).first)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string io_error_message(int error) {
  return std::strerror(error) + std::string(" (os error ") + std::to_string(error) + ")";
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure{io_error_message(errno)};
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return Failure{io_error_message(error)};
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

Json json_page(const Json& list, std::uint64_t start, std::uint64_t count) {
  Json page = Json::array();
  if (!list.is_array() || start >= list.size()) return page;
  const std::uint64_t end = start + std::min<std::uint64_t>(count, list.size() - start);
  for (std::uint64_t i = start; i < end; ++i) page.push_back(list[i]);
  return page;
}

}  // namespace lq::agent

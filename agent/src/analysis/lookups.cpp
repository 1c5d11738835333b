#include "analysis/lookups.h"

#include <sys/stat.h>

#include <locale>
#include <system_error>

#include "analysis/store.h"
#include "helpers.h"
#include "orientation.h"
#include "os_error.h"
#include "unicode_text.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

// Decodes well-formed UTF-8 (the JSON reader accepts nothing else) into code points.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? byte : byte & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_letter(const std::ctype<wchar_t>& ctype, char32_t c) {
  return ctype.is(std::ctype_base::alpha, static_cast<wchar_t>(c));
}

// Unicode lower case; a capital sigma that ends a word becomes the final sigma.
std::string lower_case(std::string_view text) {
  static const std::locale utf8("C.UTF-8");
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(utf8);
  const std::u32string chars = decode_utf8(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    if (c == U'\u03A3') {
      const bool after_letter = i > 0 && is_letter(ctype, chars[i - 1]);
      const bool before_letter = i + 1 < chars.size() && is_letter(ctype, chars[i + 1]);
      c = after_letter && !before_letter ? U'\u03C2' : U'\u03C3';
    } else {
      c = static_cast<char32_t>(ctype.tolower(static_cast<wchar_t>(c)));
    }
    append_utf8(out, c);
  }
  return out;
}

}  // namespace

std::int64_t saved_orientation_check(const Json& source) {
  const Json& source_path = json_member(source, "sourcePath");
  if (!source_path.is_string()) return 0;
  const fs::path path(source_path.get<std::string>());
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return 0;
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return 0;
  const auto analysis = read_analysis_store(path.parent_path());
  if (!analysis) return 0;
  const Json& entry = json_member(json_member(analysis.value(), "clips"), name);
  const auto check = clip_orientation_check(entry, static_cast<std::uint64_t>(facts.st_size));
  return check ? check->turn_clockwise : 0;
}

std::string clip_note_keyword_text(const Json& clips, std::string_view file) {
  const Json& entry = json_member(clips, file);
  if (!entry.is_object()) return {};
  std::string joined;
  bool first = true;
  for (const char* key : {"scene", "subject", "notes", "shotType", "cameraMotion"}) {
    const Json& value = json_member(entry, key);
    if (!value.is_string()) continue;
    if (!first) joined += ' ';
    joined += value.get<std::string>();
    first = false;
  }
  return lower_case(joined);
}

bool is_invalid_sequence_order(const Json& order) {
  return !(order == "recorded" || order == "story");
}

bool clip_capture_time_less(const Json& clips, std::string_view a, std::string_view b) {
  const auto capture_time = [&](std::string_view name) {
    const Json& value = json_member(json_member(clips, name), "captureTime");
    return value.is_string() ? value.get<std::string>() : std::string();
  };
  const std::string time_a = capture_time(a);
  const std::string time_b = capture_time(b);
  if (time_a != time_b) return time_a < time_b;
  return a < b;
}

}  // namespace lq::agent

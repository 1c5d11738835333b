#include "media/media.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "common/helpers.h"
#include "contract/data_folder.h"
#include "media/libav.h"
#include "os/files.h"
#include "os/process.h"
#include "os_error.h"
#include "text/ascii.h"
#include "text/unicode_text.h"

namespace lq::agent {

namespace fs = std::filesystem;

namespace {

// --- running a program --------------------------------------------------------------------

std::string errno_text(int error) {
  return os_error_text(error);
}

Result<std::string> run_outcome(std::string_view tool, os::ProgramRun run,
                                std::chrono::milliseconds limit) {
  if (run.start_error != 0) return Failure{errno_text(run.start_error)};
  if (run.stopped) return Failure{std::string(kStoppedRun)};
  if (run.timed_out) {
    return Failure{std::string(tool) + " did not finish within " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                   " seconds and was stopped"};
  }
  if (run.succeeded()) return std::move(run.out);
  // Lenient decoding: the JSON writer replaces bytes that are not UTF-8.
  return Failure{program_error_text(run.err)};
}

constexpr std::string_view kFileInputPrefix = "file:";

// "[name @ 0x55d0c1a2b3c0] text" without " @ 0x55d0c1a2b3c0".
std::string without_addresses(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t at = line.find(" @ 0x", i);
    if (at == std::string_view::npos) {
      out += line.substr(i);
      break;
    }
    std::size_t end = at + 5;
    while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]))) ++end;
    out += line.substr(i, at - i);
    if (end == at + 5) out += line.substr(at, 5);
    i = end;
  }
  return out;
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::optional<fs::path> find_in_folder(const fs::path& folder, std::string_view tool) {
  if (is_file(folder / tool)) return folder / tool;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  // Names with a platform suffix ("ffprobe-x86_64-linux"); sorted so the choice is stable.
  std::vector<std::string> names;
  const std::string prefix = std::string(tool) + "-";
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!is_valid_utf8(name) || !name.starts_with(prefix)) continue;
    if (is_file(it->path())) names.push_back(name);
  }
  if (names.empty()) return std::nullopt;
  std::sort(names.begin(), names.end());
  return folder / names.front();
}

std::optional<fs::path> find_on_path(std::string_view tool) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / tool;
    if (is_file(candidate) && os::is_executable(candidate)) return candidate;
  }
  return std::nullopt;
}

// --- numbers in ffprobe's report ----------------------------------------------------------

std::optional<double> parse_double(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> parse_unsigned_text(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint64_t> unsigned_member(const Json& object, std::string_view key) {
  const Json& value = json_member(object, key);
  if (!is_unsigned_integer(value)) return std::nullopt;
  return value.get<std::uint64_t>();
}

std::optional<std::string> text_member(const Json& object, std::string_view key) {
  const Json& value = json_member(object, key);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

bool is_flag_set(const Json& value) {
  return (value.is_boolean() && value.get<bool>()) ||
         (value.is_number_integer() && value.get<std::int64_t>() == 1);
}

bool valid_codec_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

bool valid_colour_name(std::string_view name) {
  if (name.empty() || name.size() > 32 || name == "unknown") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::optional<double> parse_frame_rate(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  const auto slash = text.find('/');
  if (slash == std::string::npos || text.find('/', slash + 1) != std::string::npos) {
    return std::nullopt;
  }
  const auto num = parse_double(std::string_view(text).substr(0, slash));
  const auto den = parse_double(std::string_view(text).substr(slash + 1));
  if (!num || !den || !std::isfinite(*num) || !std::isfinite(*den) || *den == 0) {
    return std::nullopt;
  }
  const double rate = *num / *den;
  if (!std::isfinite(rate) || rate <= 0) return std::nullopt;
  return rate;
}

std::optional<double> sample_aspect_ratio(const Json& stream) {
  const auto text = text_member(stream, "sample_aspect_ratio");
  if (!text) return std::nullopt;
  const auto colon = text->find(':');
  if (colon == std::string::npos || text->find(':', colon + 1) != std::string::npos) {
    return std::nullopt;
  }
  const auto n = parse_double(std::string_view(*text).substr(0, colon));
  const auto d = parse_double(std::string_view(*text).substr(colon + 1));
  if (!n || !d || !(*n > 0) || !(*d > 0)) return std::nullopt;
  const double ratio = *n / *d;
  if (!std::isfinite(ratio) || ratio > 16) return std::nullopt;
  return ratio;
}

std::optional<std::int64_t> stream_rotation(const Json& stream) {
  std::optional<double> value;
  const Json& side_data = json_member(stream, "side_data_list");
  if (side_data.is_array()) {
    for (const Json& element : side_data) {
      const Json& rotation = json_member(element, "rotation");
      if (rotation.is_number()) {
        value = rotation.get<double>();
        break;
      }
    }
  }
  if (!value) {
    if (const auto tag = text_member(json_member(stream, "tags"), "rotate")) {
      value = parse_double(*tag);
    }
  }
  if (!value || !std::isfinite(*value)) return std::nullopt;
  const double snapped = std::round(*value / 90.0) * 90.0;
  if (std::abs(*value - snapped) > 1.0) return std::nullopt;
  const auto degrees = static_cast<std::int64_t>(snapped);
  return ((degrees % 360) + 360) % 360;
}

const Json* select_stream(const Json& streams, std::string_view kind) {
  const Json* first = nullptr;
  for (const Json& stream : streams) {
    if (!stream.is_object() || json_member(stream, "codec_type") != Json(kind)) continue;
    const Json& disposition = json_member(stream, "disposition");
    if (kind == "video" && is_flag_set(json_member(disposition, "attached_pic"))) continue;
    if (is_flag_set(json_member(disposition, "default"))) return &stream;
    if (!first) first = &stream;
  }
  return first;
}

std::optional<double> duration_from(const Json& object) {
  const auto text = text_member(object, "duration");
  if (!text) return std::nullopt;
  return parse_double(*text);
}

// --- calendar -----------------------------------------------------------------------------

std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct CivilDate {
  std::int64_t year, month, day;
};

CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp + (mp < 10 ? 3 : -9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

std::string padded(std::int64_t value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
  return buffer;
}

std::string two_digits(std::int64_t value) {
  return padded(value, 2);
}

// One creation-time value: a date-time text moved to UTC, else a date found in the text.
std::optional<std::string> key_from_creation_time(std::string_view raw) {
  const std::string_view text = trim_white_space(raw);
  const bool shaped = text.size() >= 19 && text[4] == '-' && text[7] == '-' &&
                      (text[10] == 'T' || text[10] == ' ') && text[13] == ':' && text[16] == ':';
  if (!shaped) return capture_key_from_text(text);
  const auto year = digits_number_at(text, 0, 4);
  const auto month = digits_number_at(text, 5, 7);
  const auto day = digits_number_at(text, 8, 10);
  const auto hour = digits_number_at(text, 11, 13);
  const auto minute = digits_number_at(text, 14, 16);
  const auto second = digits_number_at(text, 17, 19);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*year < 1990 || *year > 2100 || *month < 1 || *month > 12 || *day < 1 || *day > 31 ||
      *hour > 23 || *minute > 59 || *second > 59) {
    return capture_key_from_text(text);
  }
  std::string_view rest = text.substr(19);
  if (rest.starts_with('.')) {
    while (!rest.empty() && (rest.front() == '.' || (rest.front() >= '0' && rest.front() <= '9'))) {
      rest.remove_prefix(1);
    }
  }
  std::int64_t offset = 0;
  if (rest.starts_with('+') || rest.starts_with('-')) {
    const std::string digits = ascii_digits(rest.substr(1));
    if (digits.size() >= 4) {
      const auto hours = parse_two_chars(digits.substr(0, 2));
      const auto minutes = parse_two_chars(digits.substr(2, 2));
      if (hours && minutes) offset = *hours * 60 + *minutes;
      if (rest.front() == '-') offset = -offset;
    }
  }
  const std::int64_t minutes_utc =
      (days_from_civil(*year, *month, *day) * 24 + *hour) * 60 + *minute - offset;
  const std::int64_t seconds = minutes_utc * 60 + *second;
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const std::int64_t of_day = seconds - days * 86400;
  const CivilDate date = civil_from_days(days);
  return padded(date.year, 4) + two_digits(date.month) + two_digits(date.day) +
         two_digits(of_day / 3600) + two_digits(of_day % 3600 / 60) + two_digits(of_day % 60);
}

std::optional<std::string> key_from_tags(const Json& tags) {
  if (!tags.is_object()) return std::nullopt;
  for (const std::string_view name :
       {"com.apple.quicktime.creationdate", "creation_time", "date"}) {
    for (const auto& [key, value] : tags.items()) {
      if (!ascii_iequals(key, name)) continue;
      if (value.is_string()) {
        if (auto found = key_from_creation_time(value.get<std::string>())) return found;
      }
      break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> embedded_capture_key(const Json& report) {
  if (auto key = key_from_tags(json_member(json_member(report, "format"), "tags"))) return key;
  for (const Json& stream : report["streams"]) {
    if (auto key = key_from_tags(json_member(stream, "tags"))) return key;
  }
  return std::nullopt;
}

// --- the media cache ----------------------------------------------------------------------

struct CacheEntry {
  std::optional<ProbeResult> probe;
  KeyframeTimes keyframes;
};

struct IdentityHash {
  std::size_t operator()(const MediaFileIdentity& identity) const {
    return std::hash<std::string>()(identity.path.native()) ^
           (std::hash<std::uintmax_t>()(identity.size) << 1) ^
           (std::hash<std::int64_t>()(identity.write_time_ns) << 2);
  }
};

struct MediaCache {
  std::mutex lock;
  std::unordered_map<MediaFileIdentity, CacheEntry, IdentityHash> entries;
};

MediaCache& media_cache() {
  static MediaCache cache;
  return cache;
}

std::atomic<std::uint64_t> probe_runs{0};

}  // namespace

// --- outside executables ------------------------------------------------------------------

// The record names two folders.
constexpr std::size_t kMaxInstallRecordBytes = 64u << 10;

Result<std::vector<fs::path>> sidecar_dir() {
  std::error_code ec;
  const fs::path exe = os::own_executable(ec);
  if (ec) return Failure{errno_text(ec.value())};
  if (!exe.has_parent_path()) return Failure{"No executable directory"};
  std::vector<fs::path> folders{exe.parent_path()};
  const auto bytes =
      read_file_bytes(exe.parent_path() / kInstallRecordFile, kMaxInstallRecordBytes);
  if (bytes) {
    const auto record = read_json(bytes.value());
    if (record) {
      // A relative folder would be looked up from wherever the client started the tool server.
      const Json& dir = json_member(*record, "sidecarDir");
      if (dir.is_string() && fs::path(dir.get<std::string>()).is_absolute()) {
        folders.emplace_back(dir.get<std::string>());
      }
    }
  }
  return folders;
}

std::chrono::seconds run_limit_for(double duration_sec) {
  const double clip = std::isfinite(duration_sec) && duration_sec > 0 ? duration_sec : 0;
  return kDefaultRunLimit +
         std::chrono::seconds(static_cast<std::int64_t>(std::min(clip, 24.0 * 3600)));
}

namespace {

// The program to run for `tool`, once the file inputs among `args` are known to be no FIFOs.
Result<fs::path> sidecar_program(std::string_view tool, const std::vector<std::string>& args) {
  const auto folders = sidecar_dir();
  if (!folders) return Failure{folders.error()};
  std::optional<fs::path> program;
  for (const auto& folder : folders.value()) {
    if ((program = find_in_folder(folder, tool))) break;
  }
  if (!program) program = find_on_path(tool);
  if (!program) {
    return Failure{"Bundled " + std::string(tool) +
                   " was not found. Open Lumenquill once so it can refresh its MCP server, then "
                   "retry."};
  }
  for (const std::string& arg : args) {
    if (!arg.starts_with(kFileInputPrefix)) continue;
    const std::string_view input = std::string_view(arg).substr(kFileInputPrefix.size());
    // A look at the file never opens it, so a FIFO cannot hold the check either. A missing file
    // is left to the program, which says so in its own words.
    const os::FileFacts facts = os::file_facts(fs::path(input));
    if (facts.ok() && !facts.regular) return Failure{echoed(input) + " is not a regular file"};
  }
  return *program;
}

}  // namespace

Result<std::string> sidecar_tool(std::string_view tool, const std::vector<std::string>& args,
                                 std::chrono::milliseconds limit, std::stop_token stop) {
  if (stop.stop_requested()) return Failure{std::string(kStoppedRun)};
  const auto program = sidecar_program(tool, args);
  if (!program) return Failure{program.error()};
  return run_outcome(tool, os::run_program(program.value(), args, limit, std::move(stop)), limit);
}

std::string program_error_text(std::string_view err) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= err.size();) {
    const std::size_t end = std::min(err.find_first_of("\r\n", start), err.size());
    const std::string_view line = trim_white_space(err.substr(start, end - start));
    if (!line.empty()) lines.push_back(echoed(without_addresses(line)));
    start = end + 1;
  }
  const std::size_t first =
      lines.size() > kProgramErrorLines ? lines.size() - kProgramErrorLines : 0;
  std::string text;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (!text.empty()) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string ffmpeg_file_input(std::string_view path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) absolute = fs::path(path);
  return std::string(kFileInputPrefix) + absolute.string();
}

// --- capture order keys -------------------------------------------------------------------

std::string ascii_digits(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

std::optional<std::int64_t> digits_number_at(std::string_view text, std::size_t start,
                                             std::size_t end) {
  if (start >= end || end > text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = start; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::optional<std::int64_t> parse_two_chars(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if ((text[0] == '+' || text[0] == '-') && digit(text[1])) {
    return text[0] == '-' ? -(text[1] - '0') : text[1] - '0';
  }
  if (digit(text[0]) && digit(text[1])) return (text[0] - '0') * 10 + (text[1] - '0');
  return std::nullopt;
}

std::optional<std::string> capture_key_from_text(std::string_view text) {
  const std::string digits = ascii_digits(text);
  if (digits.size() < 8) return std::nullopt;
  const auto field = [&](std::size_t at, std::size_t length) {
    return *digits_number_at(digits, at, at + length);
  };
  for (std::size_t s = 0; s + 8 <= digits.size(); ++s) {
    const auto year = field(s, 4);
    const auto month = field(s + 4, 2);
    const auto day = field(s + 6, 2);
    if (year < 1990 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31) continue;
    std::string time = "000000";
    if (s + 14 <= digits.size() && field(s + 8, 2) <= 23 && field(s + 10, 2) <= 59 &&
        field(s + 12, 2) <= 59) {
      time = digits.substr(s + 8, 6);
    }
    return digits.substr(s, 8) + time;
  }
  return std::nullopt;
}

std::optional<double> capture_key_seconds(std::string_view key) {
  if (key.size() != 14 || ascii_digits(key).size() != 14) return std::nullopt;
  const auto field = [&](std::size_t at, std::size_t length) {
    return static_cast<double>(*digits_number_at(key, at, at + length));
  };
  return ((((field(0, 4) * 372 + field(4, 2) * 31 + field(6, 2)) * 24 + field(8, 2)) * 60 +
           field(10, 2)) *
              60 +
          field(12, 2));
}

std::string file_stem(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::string(name);
  return std::string(name.substr(0, dot));
}

std::optional<CaptureKey> capture_key_or_filename(const std::optional<std::string>& probe_key,
                                                  std::string_view file_name) {
  if (probe_key) return CaptureKey{*probe_key, "embedded"};
  const std::string stem = file_stem(file_name);
  if (!is_valid_utf8(stem)) return std::nullopt;
  if (auto key = capture_key_from_text(stem)) return CaptureKey{*key, "filename"};
  return std::nullopt;
}

// --- media probe --------------------------------------------------------------------------

Result<ProbeResult> media_info_from_report(const Json& report) {
  const Json& streams = json_member(report, "streams");
  if (!streams.is_array()) return Failure{"No media streams"};
  const Json* video = select_stream(streams, "video");
  if (!video) return Failure{"No video stream"};
  const Json* audio = select_stream(streams, "audio");

  const Json& format = json_member(report, "format");
  std::optional<double> duration = duration_from(format);
  if (!duration) duration = duration_from(*video);
  if (!duration) return Failure{"No duration"};
  if (!std::isfinite(*duration) || *duration <= 0) return Failure{"Invalid duration"};

  Json info = Json::object();
  info["duration"] = *duration;
  auto rate = parse_frame_rate(json_member(*video, "avg_frame_rate"));
  if (!rate) rate = parse_frame_rate(json_member(*video, "r_frame_rate"));
  info["frameRate"] = rate.value_or(30.0);
  info["hasVideo"] = true;
  info["hasAudio"] = audio != nullptr;

  const auto coded_w = unsigned_member(*video, "width");
  const auto coded_h = unsigned_member(*video, "height");
  const auto ratio = sample_aspect_ratio(*video);
  std::optional<std::uint64_t> shown_w;
  if (coded_w) {
    const double w = std::round(static_cast<double>(*coded_w) * ratio.value_or(1.0));
    shown_w = w >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                          : static_cast<std::uint64_t>(w);
  }
  const auto rotation = stream_rotation(*video);
  const bool quarter = rotation && (*rotation == 90 || *rotation == 270);
  const auto width = quarter ? coded_h : shown_w;
  const auto height = quarter ? shown_w : coded_h;
  if (width) info["width"] = *width;
  if (height) info["height"] = *height;
  if (coded_w) info["codedWidth"] = *coded_w;
  if (coded_h) info["codedHeight"] = *coded_h;
  if (ratio) info["sampleAspectRatio"] = *ratio;
  if (rotation) info["rotation"] = *rotation;

  if (const auto codec = text_member(*video, "codec_name"); codec && valid_codec_name(*codec)) {
    info["videoCodec"] = *codec;
  }
  if (const auto index = unsigned_member(*video, "index")) info["videoStreamIndex"] = *index;
  if (audio) {
    if (const auto index = unsigned_member(*audio, "index")) info["audioStreamIndex"] = *index;
    if (const auto codec = text_member(*audio, "codec_name"); codec && valid_codec_name(*codec)) {
      info["audioCodec"] = *codec;
    }
    if (const auto rate_text = text_member(*audio, "sample_rate")) {
      const auto samples = parse_unsigned_text(*rate_text, 0xFFFFFFFFu);
      if (samples && *samples != 0) info["audioSampleRate"] = *samples;
    }
    if (const auto channels = unsigned_member(*audio, "channels"); channels && *channels != 0) {
      info["audioChannels"] = *channels;
    }
  }
  if (const auto size = text_member(format, "size")) {
    if (const auto bytes = parse_unsigned_text(*size, std::numeric_limits<std::uint64_t>::max())) {
      info["sizeBytes"] = *bytes;
    }
  }
  for (const auto& [member, key] :
       {std::pair{"colorTransfer", "color_transfer"},
        std::pair{"colorPrimaries", "color_primaries"}, std::pair{"colorSpace", "color_space"}}) {
    if (const auto name = text_member(*video, key); name && valid_colour_name(*name)) {
      info[member] = *name;
    }
  }
  if (const auto range = text_member(*video, "color_range");
      range && (*range == "pc" || *range == "tv")) {
    info["colorRange"] = *range;
  }
  return ProbeResult{std::move(info), embedded_capture_key(report)};
}

namespace {

// Matroska and WebM store no frame rate: the probe reports the stream's default frame length,
// which a recorder whose frames come unevenly writes as its finest step (120 a second for frames
// 4 or 5 ticks of 1/120 s apart), far above the rate the frames really come at.
constexpr std::uint64_t kRateSamplePackets = 1000;
// How far the frames' own rate may lie from the reported one before it is not believed.
constexpr double kRateTolerance = 0.05;

bool rate_from_packets(const Json& report) {
  const auto name = text_member(json_member(report, "format"), "format_name");
  if (!name) return false;
  // The demuxer's names, as "matroska,webm".
  const std::string names = "," + *name + ",";
  return names.find(",matroska,") != std::string::npos || names.find(",webm,") != std::string::npos;
}

// Takes the mean rate of the first packets of the video stream when it differs from the reported
// one; a file whose packets cannot be read keeps the reported rate.
void take_packet_frame_rate(const std::string& path, Json& info) {
  const Json& index = json_member(info, "videoStreamIndex");
  if (!is_unsigned_integer(index)) return;
  auto times =
      libav::packet_times(path, index.get<std::uint64_t>(), kRateSamplePackets, kDefaultRunLimit);
  if (!times || times.value().size() < 2) return;
  std::vector<double> sorted = std::move(times).value();
  std::sort(sorted.begin(), sorted.end());
  const double spacing = (sorted.back() - sorted.front()) / static_cast<double>(sorted.size() - 1);
  if (!(spacing > 0)) return;
  const double measured = 1 / spacing;
  const double reported = info["frameRate"].get<double>();
  if (std::abs(measured - reported) > reported * kRateTolerance) info["frameRate"] = measured;
}

}  // namespace

Result<ProbeResult> probe_media(const std::string& path) {
  if (!is_valid_utf8(path)) return Failure{"Media path is not Unicode"};
  ++probe_runs;
  const auto report = libav::probe_report(path, kDefaultRunLimit);
  if (!report) return Failure{report.error()};
  auto result = media_info_from_report(report.value());
  if (!result) return result;
  ProbeResult probe = std::move(result).value();
  if (rate_from_packets(report.value())) take_packet_frame_rate(path, probe.info);
  const os::FileFacts facts = os::file_facts(path);
  if (facts.ok() && facts.modified.seconds >= 0) {
    const std::int64_t ms = facts.modified.seconds * 1000 + facts.modified.nanoseconds / 1000000;
    probe.info["sourceVersion"] = std::to_string(facts.size) + ":" + std::to_string(ms);
  }
  return probe;
}

std::optional<MediaFileIdentity> media_file_identity(const std::string& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(fs::path(path), ec);
  if (ec) return std::nullopt;
  const os::FileFacts facts = os::file_facts(canonical);
  if (!facts.ok() || !facts.regular) return std::nullopt;
  return MediaFileIdentity{std::move(canonical), facts.size,
                           facts.modified.seconds * 1000000000 + facts.modified.nanoseconds};
}

Result<ProbeResult> probe_media_cached(const std::string& path) {
  MediaCache& cache = media_cache();
  {
    const auto identity = media_file_identity(path);
    if (!identity) return probe_media(path);
    std::lock_guard lock(cache.lock);
    const auto it = cache.entries.find(*identity);
    if (it != cache.entries.end() && it->second.probe) return *it->second.probe;
  }
  // The file is never read under the lock.
  auto result = probe_media(path);
  if (!result) return result;
  const auto identity = media_file_identity(path);
  if (!identity) return result;
  std::lock_guard lock(cache.lock);
  cache.entries[*identity].probe = result.value();
  return result;
}

Result<VideoStream> probe_video_stream_index(const std::string& path) {
  auto probe = probe_media_cached(path);
  if (!probe) return Failure{probe.error()};
  const Json& index = json_member(probe.value().info, "videoStreamIndex");
  if (!is_unsigned_integer(index)) return Failure{"Probe did not return a video stream index"};
  return VideoStream{index.get<std::uint64_t>(), std::move(probe).value().info};
}

std::uint64_t probe_run_count() {
  return probe_runs.load();
}

KeyframeTimes cached_keyframe_times(const MediaFileIdentity& identity) {
  MediaCache& cache = media_cache();
  std::lock_guard lock(cache.lock);
  const auto it = cache.entries.find(identity);
  return it == cache.entries.end() ? nullptr : it->second.keyframes;
}

void store_keyframe_times(MediaFileIdentity identity, KeyframeTimes times) {
  MediaCache& cache = media_cache();
  std::lock_guard lock(cache.lock);
  cache.entries[std::move(identity)].keyframes = std::move(times);
}

Result<std::string> media_path_string(const fs::path& path) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  if (ec) return Failure{errno_text(ec.value())};
  std::string text = canonical.string();
  if (!is_valid_utf8(text)) return Failure{"Media path is not Unicode"};
  return text;
}

}  // namespace lq::agent

#include "recording/recording_checks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string_view>

#include "os/files.h"
#include "text/ascii.h"

namespace lq::recording {
namespace {

constexpr std::string_view kInvalidArguments = "Invalid recording arguments.";
constexpr std::string_view kUnsupportedFilter =
    "Recording arguments contain an unsupported filter.";
constexpr std::string_view kUnexpectedInput = "Recording arguments contain an unexpected input.";
constexpr std::string_view kUnexpectedOutput =
    "Recording arguments contain an unexpected output file.";

constexpr std::array<std::string_view, 5> kRecordingTypes = {"mp4", "mov", "mkv", "mka", "m4a"};
constexpr std::array<std::string_view, 3> kOverwriteSwitches = {"-y", "-overwrite_output",
                                                                "-overwrite-output"};
constexpr std::array<std::string_view, 9> kFilterSwitches = {
    "-vf",       "-af",       "-lavfi",         "-filter",
    "-filter:v", "-filter:a", "-filter_script", "-filter_complex_script",
    "-report"};
constexpr std::array<std::string_view, 8> kRefusedGraphTerms = {
    "movie=", "amovie=", "exec", "http://", "https://", "ftp://", "file:", "tcp://"};

constexpr std::size_t kMaxDeviceIdBytes = 512;
constexpr std::size_t kMinArguments = 10;
constexpr std::size_t kMaxArguments = 400;
constexpr std::size_t kMaxArgumentBytes = 8192;

Failure fail(std::string_view sentence) {
  return Failure{std::string(sentence)};
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_absolute_path(std::string_view path) {
  if (path.starts_with('/')) return true;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return true;
  return path.size() >= 3 && is_ascii_alpha(path[0]) && path[1] == ':' && is_separator(path[2]);
}

bool is_recording_type(std::string_view extension) {
  const std::string lower = ascii_lower(extension);
  return std::find(kRecordingTypes.begin(), kRecordingTypes.end(), lower) != kRecordingTypes.end();
}

// The type of the path's last component: the text after its last point, none for a name whose
// last point is its first character, and none for "..".
std::optional<std::string_view> file_type(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (name.empty() || name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::string> parent_folder(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) return std::nullopt;
  if (cut == 0) return std::string(path.substr(0, 1));
  // A drive root keeps its separator: "C:\take.mp4" lives in "C:\".
  if (cut == 2 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, cut));
}

// Ends like a recording file: a point and one of the recording types, with the point in it.
bool ends_like_recording(std::string_view argument) {
  const std::string lower = ascii_lower(argument);
  return std::any_of(kRecordingTypes.begin(), kRecordingTypes.end(), [&](std::string_view type) {
    return lower.size() > type.size() && lower.ends_with(type) &&
           lower[lower.size() - type.size() - 1] == '.';
  });
}

bool looks_like_path(std::string_view argument) {
  if (argument.size() >= 3 && argument[1] == ':' && is_separator(argument[2])) return true;
  if (argument.size() >= 2 && argument[0] == '\\' && argument[1] == '\\') return true;
  return argument.starts_with('/');
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool matches(std::string_view value, const std::regex& pattern) {
  return std::regex_match(value.begin(), value.end(), pattern);
}

// ---- Capture inputs ----------------------------------------------------------------------------

// The last "-f" value among the arguments before `index`.
std::optional<std::string_view> format_before(const std::vector<std::string>& args,
                                              std::size_t index) {
  for (std::size_t i = index; i-- > 0;) {
    if (args[i] == "-f" && i + 1 < index) return args[i + 1];
  }
  return std::nullopt;
}

bool is_avfoundation_selector(std::string_view input) {
  if (input.size() < 5 || !input.ends_with(":none")) return false;
  std::string_view number = input.substr(0, input.size() - 5);
  if (number.starts_with("Capture screen ")) number.remove_prefix(15);
  if (number.empty() || !std::all_of(number.begin(), number.end(), is_ascii_digit)) return false;
  std::uint32_t value = 0;
  const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
  return parsed.ec == std::errc() && parsed.ptr == number.data() + number.size();
}

// A display of this machine's X server: ":N" or ":N.S", with an optional "+x,y" origin. A host
// before the colon would reach another machine's screen, so it is refused.
bool is_local_x11_display(std::string_view input) {
  static const std::regex pattern(R"(:[0-9]{1,5}(\.[0-9]{1,3})?(\+[0-9]{1,5},[0-9]{1,5})?)");
  return matches(input, pattern);
}

// The camera input format that names its devices "video=<name>" (the pages' camera input of the
// platform whose cameras have names rather than device nodes).
constexpr std::string_view kNamedCameraFormat = "dshow";

bool is_v4l2_format(std::string_view format) {
  return format == "v4l2" || format == "video4linux2";
}

bool is_v4l2_device(std::string_view input) {
  static const std::regex pattern(R"(/dev/video[0-9]{1,3})");
  return matches(input, pattern);
}

// A PulseAudio source by name ("default", "alsa_input.usb-...analog-stereo", "<sink>.monitor").
bool is_pulse_source(std::string_view input) {
  static const std::regex pattern(R"([A-Za-z0-9_][A-Za-z0-9_.:-]{0,255})");
  return matches(input, pattern);
}

bool input_accepted(const std::vector<std::string>& args, std::size_t index,
                    const std::vector<std::string>& allowed) {
  const std::string& input = args[index];
  if (contains(allowed, input)) return true;
  const auto format = format_before(args, index - 1);
  if (!format) return false;
  // A camera named "video=<name>" is a device only to the device input that takes names; after
  // any other format it is a file of that name in the encoder's working folder.
  if (input.size() >= 6 && input.starts_with("video=")) return *format == kNamedCameraFormat;
  if (*format == "avfoundation") return is_avfoundation_selector(input);
  if (*format == "x11grab") return is_local_x11_display(input);
  if (is_v4l2_format(*format)) return is_v4l2_device(input);
  if (*format == "pulse") return is_pulse_source(input);
  return false;
}

// The camera device of a V4L2 input is a path by its nature; it is the only one besides the output.
bool is_v4l2_input_device(const std::vector<std::string>& args, std::size_t index) {
  if (index == 0 || args[index - 1] != "-i" || !is_v4l2_device(args[index])) return false;
  const auto format = format_before(args, index - 1);
  return format && is_v4l2_format(*format);
}

// ---- Filter graphs -----------------------------------------------------------------------------

// One filter of a graph: its name and its argument items (split at unescaped colons).
struct FilterUse {
  std::string name;
  std::vector<std::string> items;
};

// Splits `text` at unescaped `separator`s; a backslash escapes the next character and quotes are
// refused by the character rule of the items, so they need no handling here.
std::vector<std::string> split_unescaped(std::string_view text, char separator) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      parts.back() += text.substr(i, 2);
      ++i;
    } else if (text[i] == separator) {
      parts.emplace_back();
    } else {
      parts.back() += text[i];
    }
  }
  return parts;
}

// Takes the leading and trailing "[label]" pads off a filter; false when a pad is malformed.
bool strip_pads(std::string& filter) {
  static const std::regex label(R"(\[[A-Za-z0-9_:]{1,32}\])");
  const auto strip_front = [&] {
    while (filter.starts_with('[')) {
      const auto close = filter.find(']');
      if (close == std::string::npos || !matches(filter.substr(0, close + 1), label)) return false;
      filter.erase(0, close + 1);
    }
    return true;
  };
  const auto strip_back = [&] {
    while (filter.ends_with(']')) {
      const auto open = filter.rfind('[');
      if (open == std::string::npos || !matches(filter.substr(open), label)) return false;
      filter.erase(open);
    }
    return true;
  };
  return strip_front() && strip_back();
}

std::optional<std::vector<FilterUse>> parse_graph(std::string_view graph) {
  std::vector<FilterUse> uses;
  for (const std::string& chain : split_unescaped(graph, ';')) {
    for (std::string filter : split_unescaped(chain, ',')) {
      if (!strip_pads(filter) || filter.empty()) return std::nullopt;
      const auto equals = filter.find('=');
      FilterUse use{.name = filter.substr(0, equals), .items = {}};
      if (equals != std::string::npos) use.items = split_unescaped(filter.substr(equals + 1), ':');
      uses.push_back(std::move(use));
    }
  }
  return uses;
}

// What a filter may be given: its option keys and how many positional values it takes. Values are
// numbers, names, pixel formats, channel expressions and arithmetic; none of these filters reads
// or writes a file, a program or the network.
struct FilterRule {
  std::set<std::string_view> keys;
  std::size_t positional = 0;
};

const std::map<std::string_view, FilterRule>& filter_rules() {
  static const std::map<std::string_view, FilterRule> rules = {
      {"gfxcapture", {{"hmonitor", "max_framerate", "capture_cursor"}, 0}},
      {"ddagrab", {{"output_idx", "framerate", "draw_mouse"}, 0}},
      {"setpts", {{"expr"}, 1}},
      {"asetpts", {{"expr"}, 1}},
      {"atrim", {{"start_sample"}, 0}},
      {"fps", {{"fps", "round"}, 1}},
      {"hwmap", {{"derive_device", "mode"}, 0}},
      {"hwupload", {{"derive_device", "extra_hw_frames"}, 0}},
      {"hwdownload", {{}, 0}},
      {"format", {{"pix_fmts"}, 1}},
      {"vpp_qsv", {{"format", "transpose", "out_color_matrix", "out_range", "w", "h"}, 0}},
      {"setparams", {{"color_primaries", "color_trc", "colorspace", "range", "field_mode"}, 0}},
      {"transpose", {{"dir"}, 1}},
      {"hflip", {{}, 0}},
      {"vflip", {{}, 0}},
      {"scale",
       {{"w", "h", "flags", "out_color_matrix", "out_range", "in_range", "in_color_matrix",
         "force_original_aspect_ratio"},
        2}},
      {"scale_vaapi", {{"w", "h", "format", "out_range"}, 2}},
      {"crop", {{"w", "h", "x", "y", "exact"}, 4}},
      {"split", {{"outputs"}, 1}},
      {"asplit", {{"outputs"}, 1}},
      {"pan", {{}, 1}},
      {"amix", {{"inputs", "normalize", "duration", "dropout_transition"}, 0}},
      {"overlay", {{"x", "y", "format", "eof_action", "shortest", "repeatlast"}, 2}},
  };
  return rules;
}

bool item_characters_allowed(std::string_view item) {
  static const std::regex pattern(R"([A-Za-z0-9_.,+\-*/()|=\\ <>]*)");
  return matches(item, pattern);
}

bool filter_allowed(const FilterUse& use) {
  const auto& rules = filter_rules();
  const auto rule = rules.find(use.name);
  if (rule == rules.end()) return false;
  std::size_t positional = 0;
  static const std::regex keyed(R"(([a-z_]+)=(.*))");
  for (const std::string& item : use.items) {
    if (!item_characters_allowed(item)) return false;
    std::smatch parts;
    if (std::regex_match(item, parts, keyed)) {
      if (!rule->second.keys.contains(parts[1].str())) return false;
      continue;
    }
    if (++positional > rule->second.positional) return false;
  }
  return true;
}

// The graph with its escapes taken away and lower-cased, as the encoder reads its words.
std::string unescaped_lower(std::string_view graph) {
  std::string text;
  for (const char c : graph) {
    if (c != '\\') text.push_back(ascii_lower(c));
  }
  return text;
}

bool graph_allowed(std::string_view graph) {
  const std::string words = unescaped_lower(graph);
  for (const auto term : kRefusedGraphTerms) {
    if (words.find(term) != std::string::npos) return false;
  }
  const auto uses = parse_graph(graph);
  return uses && std::all_of(uses->begin(), uses->end(), filter_allowed);
}

// ---- Options -----------------------------------------------------------------------------------

using ValueCheck = std::function<bool(std::string_view)>;

ValueCheck pattern(const char* expression) {
  auto compiled = std::make_shared<const std::regex>(expression);
  return [compiled](std::string_view value) { return matches(value, *compiled); };
}

ValueCheck one_of(std::set<std::string_view> values) {
  return [values = std::move(values)](std::string_view value) { return values.contains(value); };
}

const std::set<std::string_view>& input_formats() {
  static const std::set<std::string_view> formats = {
      "f32le", "rawvideo", "dshow", "avfoundation", "x11grab", "pulse", "v4l2", "video4linux2"};
  return formats;
}

const std::set<std::string_view>& output_formats() {
  static const std::set<std::string_view> formats = {"matroska", "mp4", "mov", "ipod",
                                                     "image2pipe"};
  return formats;
}

// Options that take no value.
const std::set<std::string_view>& flag_options() {
  static const std::set<std::string_view> flags = {"-hide_banner", "-nostats", "-n", "-vn"};
  return flags;
}

// The options the recorder's command lines use, by name without its stream specifier, each with
// the check of its value. "-i", "-f" and "-filter_complex" are checked on their own.
const std::map<std::string_view, ValueCheck>& value_options() {
  static const auto digits = pattern(R"([0-9]{1,9})");
  static const auto number = pattern(R"(-?[0-9]{1,9}(\.[0-9]{1,6})?)");
  static const auto name = pattern(R"([a-z0-9_]{1,32})");
  static const std::map<std::string_view, ValueCheck> options = {
      {"-loglevel", one_of({"quiet", "panic", "fatal", "error", "warning", "info", "verbose"})},
      {"-progress", one_of({"pipe:1"})},
      {"-thread_queue_size", digits},
      {"-probesize", digits},
      {"-analyzeduration", digits},
      {"-ar", digits},
      {"-ac", digits},
      {"-pixel_format", name},
      {"-pix_fmt", name},
      {"-input_format", name},
      {"-video_size", pattern(R"([0-9]{1,5}x[0-9]{1,5})")},
      {"-framerate", pattern(R"([0-9]{1,4}(\.[0-9]{1,6}|/[0-9]{1,6})?)")},
      {"-draw_mouse", one_of({"0", "1"})},
      {"-capture_cursor", one_of({"0", "1"})},
      {"-init_hw_device",
       pattern(
           R"((d3d11va|vaapi|qsv|cuda)=[a-z]{1,16}(:([0-9]{0,2}|,vendor_id=0x[0-9a-f]{4}|/dev/dri/(renderD|card)[0-9]{1,3}))?)")},
      {"-filter_hw_device", name},
      {"-map", pattern(R"(\[[A-Za-z0-9_]{1,32}\]|[0-9]{1,2}(:[avs](:[0-9]{1,2})?)?)")},
      {"-metadata", pattern(R"(title=[^\n\r]{0,256})")},
      {"-max_muxing_queue_size", digits},
      // libaom's encoder is the one name with a hyphen.
      {"-c", pattern(R"([a-z0-9_]{1,32}|libaom-av1)")},
      {"-codec", pattern(R"([a-z0-9_]{1,32}|libaom-av1)")},
      {"-preset", pattern(R"([a-z0-9]{1,16})")},
      {"-tune", name},
      {"-rc", name},
      {"-cq", digits},
      {"-crf", digits},
      {"-qp", digits},
      {"-qp_i", digits},
      {"-qp_p", digits},
      {"-qp_b", digits},
      {"-global_quality", digits},
      {"-async_depth", digits},
      {"-low_power", digits},
      {"-q", digits},
      {"-quality", name},
      {"-usage", name},
      {"-cpu-used", digits},
      {"-row-mt", digits},
      {"-b", pattern(R"([0-9]{1,9}[kM]?)")},
      {"-x264-params",
       pattern(
           R"((me|merange|ref|subme|keyint|min-keyint|bframes|rc-lookahead|aq-mode)=[a-z0-9]{1,8}(:(me|merange|ref|subme|keyint|min-keyint|bframes|rc-lookahead|aq-mode)=[a-z0-9]{1,8}){0,8})")},
      {"-x265-params", one_of({"log-level=error", "log-level=warning", "log-level=none"})},
      {"-g", digits},
      {"-bf", digits},
      {"-colorspace", name},
      {"-color_primaries", name},
      {"-color_trc", name},
      {"-color_range", name},
      {"-bsf",
       pattern(
           R"((h264|hevc|av1)_metadata=[a-z_]{1,32}=[0-9]{1,3}(:[a-z_]{1,32}=[0-9]{1,3}){0,4})")},
      {"-sample_fmt", name},
      {"-bits_per_raw_sample", digits},
      {"-flush_packets", digits},
      {"-cluster_time_limit", digits},
      {"-tag", pattern(R"([a-z0-9]{4})")},
      {"-movflags", pattern(R"([+-]?[a-z_]{1,24}([+-][a-z_]{1,24}){0,6})")},
      {"-frag_duration", digits},
      {"-use_editlist", one_of({"0", "1"})},
      {"-allow_sw", digits},
      {"-realtime", digits},
      {"-t", number},
      {"-frames", digits},
  };
  return options;
}

// "-c:v" names "-c", "-b:a:0" names "-b", "-metadata:s:a:1" names "-metadata".
std::string_view option_name(std::string_view argument) {
  return argument.substr(0, argument.find(':'));
}

// An "-f" is an input format when the next input or output after it is a "-i".
bool names_input_format(const std::vector<std::string>& args, std::size_t index,
                        const std::string& output_path, const std::vector<std::string>& allowed) {
  for (std::size_t i = index + 2; i < args.size(); ++i) {
    if (args[i] == "-i") return true;
    if (args[i] == output_path || contains(allowed, args[i])) return false;
  }
  return false;
}

// Every argument is an option of the recorder's command lines with a value of its form, the value
// of one, or an output: the requested file, or a prepared address (the camera preview).
Result<void> check_option_allowlist(const StartRequest& request,
                                    const std::vector<std::string>& allowed) {
  const auto& args = request.ffmpeg_args;
  const auto& options = value_options();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument == request.output_path || contains(allowed, argument)) continue;
    if (!argument.starts_with('-') || argument.size() < 2) return fail(kUnexpectedOutput);
    if (flag_options().contains(argument)) continue;
    if (i + 1 >= args.size()) return fail(kInvalidArguments);
    const std::string& value = args[i + 1];
    if (argument == "-i" || argument == "-filter_complex") {
      ++i;  // checked by the input and graph tests
      continue;
    }
    if (argument == "-f") {
      const bool input = names_input_format(args, i, request.output_path, allowed);
      if (input && !input_formats().contains(value)) return fail(kUnexpectedInput);
      if (!input && !output_formats().contains(value)) return fail(kInvalidArguments);
      ++i;
      continue;
    }
    const auto option = options.find(option_name(argument));
    if (option == options.end() || !option->second(value)) return fail(kInvalidArguments);
    ++i;
  }
  return {};
}

}  // namespace

Result<void> check_audio_device_id(const std::optional<std::string>& id) {
  if (!id || id->empty()) return {};
  if (id->size() > kMaxDeviceIdBytes || id->find('\0') != std::string::npos ||
      id->find('\n') != std::string::npos) {
    return fail("Invalid audio device.");
  }
  return {};
}

Result<void> check_recording_output_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    return fail("Invalid recording output path.");
  }
  if (!is_absolute_path(path)) return fail("Recording output path must be absolute.");
  const auto type = file_type(path);
  if (!type || !is_recording_type(*type)) return fail("Unsupported recording file type.");
  const auto parent = parent_folder(path);
  if (!parent || !os::file_facts(*parent).directory) {
    return fail("Recording folder does not exist.");
  }
  return {};
}

Result<void> check_recording_request(const StartRequest& request,
                                     const std::vector<std::string>& allowed) {
  if (auto checked = check_recording_output_path(request.output_path); !checked) return checked;
  if (auto checked = check_audio_device_id(request.mic_device_id); !checked) return checked;
  if (auto checked = check_audio_device_id(request.desktop_device_id); !checked) return checked;
  const auto& args = request.ffmpeg_args;
  if (args.size() < kMinArguments || args.size() > kMaxArguments) return fail(kInvalidArguments);
  for (const auto& argument : args) {
    if (argument.empty() || argument.size() > kMaxArgumentBytes ||
        argument.find('\0') != std::string::npos) {
      return fail(kInvalidArguments);
    }
  }
  if (args.front() != "-hide_banner" || !contains(args, "-n")) return fail(kInvalidArguments);
  for (const auto& argument : args) {
    if (std::find(kOverwriteSwitches.begin(), kOverwriteSwitches.end(), argument) !=
        kOverwriteSwitches.end()) {
      return fail("Recording arguments must not overwrite existing files.");
    }
  }
  for (const auto& argument : args) {
    if (std::find(kFilterSwitches.begin(), kFilterSwitches.end(), argument) !=
        kFilterSwitches.end()) {
      return fail(kUnsupportedFilter);
    }
  }
  bool progress_to_pipe = false;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-progress" && args[i + 1] == "pipe:1") progress_to_pipe = true;
  }
  if (!progress_to_pipe) return fail(kInvalidArguments);
  if (std::count(args.begin(), args.end(), request.output_path) != 1) {
    return fail("Recording output does not match the requested file.");
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument == request.output_path) continue;
    if (ends_like_recording(argument)) return fail(kUnexpectedOutput);
    if (argument.find("://") != std::string::npos && !contains(allowed, argument)) {
      return fail("Recording arguments contain an unexpected network address.");
    }
    if (looks_like_path(argument) && !is_v4l2_input_device(args, i)) {
      return fail("Recording arguments contain an unexpected file path.");
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-i") {
      if (i + 1 >= args.size() || !input_accepted(args, i + 1, allowed)) {
        return fail(kUnexpectedInput);
      }
    } else if (args[i] == "-filter_complex") {
      if (i + 1 >= args.size() || !graph_allowed(args[i + 1])) return fail(kUnsupportedFilter);
    }
  }
  return check_option_allowlist(request, allowed);
}

}  // namespace lq::recording

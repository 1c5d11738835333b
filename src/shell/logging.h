// Logging for the desktop application. Messages at warning level and above go to standard output
// and to the log file ("logs/lumen_quill.log" in the local data folder, at most 40,000 bytes), one
// line each: "[date][time][LEVEL][target] message". Messages carry their own area prefix
// ("[window] ..."); the target is the logging category.
#pragma once

#include <QLoggingCategory>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace lq::shell {

inline constexpr std::string_view kLogFileName = "lumen_quill.log";
inline constexpr std::uintmax_t kLogFileMaxBytes = 40'000;

// "lumen_quill_lib": the application's own messages.
const QLoggingCategory& app_log();
// "lumen_quill_lib::recorder::full_speed": keeping the process at full speed.
const QLoggingCategory& full_speed_log();

// Routes Qt's messages to standard output and the log file in `log_dir`. Throws std::system_error
// when the log file cannot be created.
void install_logging(const std::filesystem::path& log_dir);

// Logs `text` at warning level under `category`, verbatim.
void warn(const QLoggingCategory& category, std::string_view text);

// Logs `line` at warning level under app_log(), for work that logs from several threads at once:
// the lines stay whole.
void warn_whole_lines(std::string_view line);

}  // namespace lq::shell

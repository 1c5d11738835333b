#include "shell/logging.h"

#include <QDateTime>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "shell/log_file.h"

namespace lq::shell {
namespace {

Q_LOGGING_CATEGORY(app_category, "lumen_quill_lib")
Q_LOGGING_CATEGORY(full_speed_category, "lumen_quill_lib::recorder::full_speed")

// Set once before the handler is installed; the handler then only reads it.
std::unique_ptr<LogFile>& log_file() {
  static std::unique_ptr<LogFile> file;
  return file;
}

const char* level_name(QtMsgType type) {
  switch (type) {
    case QtWarningMsg:
      return "WARN";
    case QtCriticalMsg:
      return "ERROR";
    case QtFatalMsg:
      return "FATAL";
    default:
      return "INFO";
  }
}

void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  std::string target = context.category != nullptr ? context.category : "default";
  // Messages without a category of their own belong to the application.
  if (target == "default") target = app_category().categoryName();
  const QString when =
      QDateTime::currentDateTime().toString(QStringLiteral("[yyyy-MM-dd][HH:mm:ss]"));
  const std::string line =
      when.toStdString() + "[" + level_name(type) + "][" + target + "] " + message.toStdString();
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (const auto& file = log_file()) file->write(line);
}

}  // namespace

const QLoggingCategory& app_log() {
  return app_category();
}
const QLoggingCategory& full_speed_log() {
  return full_speed_category();
}

void install_logging(const std::filesystem::path& log_dir) {
  log_file() = std::make_unique<LogFile>(log_dir / kLogFileName, kLogFileMaxBytes);
  qInstallMessageHandler(handle_message);
}

void warn(const QLoggingCategory& category, std::string_view text) {
  if (category.isWarningEnabled()) {
    QMessageLogger(nullptr, 0, nullptr, category.categoryName())
        .warning("%.*s", static_cast<int>(text.size()), text.data());
  }
}

void warn_whole_lines(std::string_view line) {
  static std::mutex lines;
  const std::scoped_lock lock(lines);
  warn(app_log(), line);
}

}  // namespace lq::shell

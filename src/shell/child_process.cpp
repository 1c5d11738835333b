#include "shell/child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "os/process.h"
#include "platform/processes.h"
#include "text/unicode_text.h"

namespace lq::shell {
namespace {

QString q(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

}  // namespace

void ChildProcess::LineSplitter::feed(const QByteArray& bytes,
                                      const std::function<void(const std::string&)>& deliver) {
  for (const char c : bytes) {
    if (c == '\n' && after_cr) {  // the "\n" of a "\r\n" already ended its line
      after_cr = false;
      continue;
    }
    after_cr = c == '\r';
    if (c == '\n' || c == '\r') {
      if (deliver) deliver(lossy_utf8(pending));
      pending.clear();
    } else {
      pending.push_back(c);
    }
  }
}

void ChildProcess::LineSplitter::flush(const std::function<void(const std::string&)>& deliver) {
  if (!pending.empty() && deliver) deliver(lossy_utf8(pending));
  pending.clear();
}

ChildProcess::ChildProcess(const ChildSpec& spec, ChildEvents events)
    : process_(std::make_unique<QProcess>()), events_(std::move(events)) {
  QStringList args;
  for (const auto& arg : spec.args) args << QString::fromStdString(arg);
  process_->setProgram(q(spec.program));
  process_->setArguments(args);
  if (spec.cwd) process_->setWorkingDirectory(q(*spec.cwd));
  // No terminal input: ffmpeg would otherwise read its keyboard commands from our pipe.
  process_->setStandardInputFile(QProcess::nullDevice());
  // Its own group, so a kill reaches everything the child started, and bound to this process, so
  // it ends with the application even when nothing can stop it (SIGKILL). Async-signal-safe in the
  // child; the death signal is tied to the thread that starts it, the main thread. It gets none of
  // this process's descriptors: a copy of a socket would hold its connection open.
  process_->setChildProcessModifier([parent = os::own_process_id()] {
    os::become_process_group_leader();
    os::die_with_parent(parent);
    os::close_descriptors_at_exec();
  });

  QObject::connect(process_.get(), &QProcess::readyReadStandardOutput,
                   [this] { out_.feed(process_->readAllStandardOutput(), events_.on_stdout); });
  QObject::connect(process_.get(), &QProcess::readyReadStandardError,
                   [this] { err_.feed(process_->readAllStandardError(), events_.on_stderr); });
  QObject::connect(
      process_.get(), &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
        out_.feed(process_->readAllStandardOutput(), events_.on_stdout);
        out_.flush(events_.on_stdout);
        err_.feed(process_->readAllStandardError(), events_.on_stderr);
        err_.flush(events_.on_stderr);
        // On a signal, QProcess reports the signal number as the code.
        const auto exit = status == QProcess::NormalExit ? ChildExit{code, std::nullopt}
                                                         : ChildExit{std::nullopt, code};
        if (events_.on_exit) events_.on_exit(exit);
      });
  QObject::connect(process_.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart || error == QProcess::Crashed) return;
    if (events_.on_error) events_.on_error(process_->errorString().toStdString());
  });

  process_->start();
  if (!process_->waitForStarted()) {
    const auto reason = process_->errorString().toStdString();
    process_->disconnect();
    throw ChildError("failed to start " + spec.program.string() + ": " + reason);
  }
  pid_ = process_->processId();
}

ChildProcess::~ChildProcess() {
  process_->disconnect();
  if (process_->state() != QProcess::NotRunning) {
    kill();
    process_->waitForFinished(5000);
  }
}

bool ChildProcess::running() const {
  return process_->state() != QProcess::NotRunning;
}

void ChildProcess::kill() {
  if (process_->state() == QProcess::NotRunning || pid_ <= 0) return;
  os::kill_process_group(pid_);
}

std::optional<std::filesystem::path> resolve_sidecar(const std::string& sidecar) {
  static constexpr std::string_view kPrefix = "binaries/";
  if (!sidecar.starts_with(kPrefix)) return std::nullopt;
  const auto name = QString::fromStdString(sidecar.substr(kPrefix.size()));
  if (name != "ffmpeg" && name != "ffprobe") return std::nullopt;
  const QDir app_dir(QCoreApplication::applicationDirPath());
  for (const auto& candidate : {app_dir.filePath(name), app_dir.filePath("binaries/" + name)}) {
    const QFileInfo info(candidate);
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath().toStdString();
  }
  const auto on_path = QStandardPaths::findExecutable(name);
  if (on_path.isEmpty()) return std::nullopt;
  return on_path.toStdString();
}

}  // namespace lq::shell

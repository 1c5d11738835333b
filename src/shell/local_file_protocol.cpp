#include "shell/local_file_protocol.h"

#include <QFile>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <filesystem>

#include "shell/byte_ranges.h"
#include "shell/capabilities.h"
#include "shell/content_types.h"

namespace lq::shell {
namespace {

// An absolute path without NUL, lexically normalised, or nothing.
std::optional<std::string> normal_absolute(const std::string& path) {
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path).lexically_normal().string();
}

bool local_file_in_scope(std::string_view path) {
  // The local-file scope is the same for every window, so no label is needed to ask it.
  return CapabilityTable::app().path_in_scope("", kLocalFileFacility, path);
}

}  // namespace

std::string local_file_origin() {
  return std::string(kLocalFileScheme) + "://" + std::string(kLocalFileHost);
}

std::string local_file_base() {
  return local_file_origin() + "/";
}

std::optional<std::string> local_file_path(const QUrl& url) {
  if (url.scheme().toStdString() != kLocalFileScheme || url.host().toStdString() != kLocalFileHost)
    return std::nullopt;
  // The page encodes the whole path as one component, so its slashes arrive as %2F; decoding the
  // encoded form keeps them apart from the URL's own leading slash.
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toUtf8();
  if (!encoded.startsWith('/')) return std::nullopt;
  return normal_absolute(QByteArray::fromPercentEncoding(encoded.mid(1)).toStdString());
}

bool file_url_allowed(const QUrl& url, bool read_by_script,
                      const std::function<bool(std::string_view path)>& in_scope) {
  if (!read_by_script || !url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
    return false;
  const std::optional<std::string> path = normal_absolute(url.toLocalFile().toStdString());
  if (!path || !in_scope(*path)) return false;
  // A directory would be answered with the engine's listing of it.
  std::error_code error;
  return std::filesystem::is_regular_file(*path, error);
}

FileUrlGuard::FileUrlGuard(QObject* parent) : FileUrlGuard(local_file_in_scope, parent) {}

FileUrlGuard::FileUrlGuard(std::function<bool(std::string_view path)> in_scope, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), in_scope_(std::move(in_scope)) {}

void FileUrlGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QUrl url = info.requestUrl();
  if (url.scheme() != QStringLiteral("file")) return;
  const bool read_by_script = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeXhr &&
                              info.requestMethod() == "GET";
  if (!file_url_allowed(url, read_by_script, in_scope_)) info.block(true);
}

void LocalFileSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const std::optional<std::string> path = local_file_path(job->requestUrl());
  if (!path) {
    job->fail(QWebEngineUrlRequestJob::UrlInvalid);
    return;
  }
  if (!local_file_in_scope(*path)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(*path, error)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* file = new QFile(QString::fromStdString(*path), job);  // owned by the job
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The size is taken from the open file, so a file cut short since it was last seen is answered
  // by what it holds now.
  const auto type = content_type(*path);
  reply_in_ranges(*job, QByteArray(type.data(), static_cast<qsizetype>(type.size())), file);
}

}  // namespace lq::shell

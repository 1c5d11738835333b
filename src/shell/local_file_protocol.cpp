#include "shell/local_file_protocol.h"

#include <QFile>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <filesystem>

#include "shell/byte_ranges.h"
#include "shell/capabilities.h"
#include "shell/content_types.h"

namespace lq::shell {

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
  const std::string path = QByteArray::fromPercentEncoding(encoded.mid(1)).toStdString();
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path).lexically_normal().string();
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
  // The local-file scope is the same for every window, so no label is needed to ask it.
  if (!CapabilityTable::app().path_in_scope("", kLocalFileFacility, *path)) {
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

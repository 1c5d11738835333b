// The local-file protocol: a page shows any local file (video, audio, pictures) at
// local_file_base() + encodeURIComponent(absolute path). The scheme handler answers a file inside
// the local-file scope of the capability table with the open file, in the byte ranges the request
// asks for (shell/byte_ranges.h), so a video element can seek.
//
// A page reads a whole file at a file URL instead: the engine's own file loader moves the bytes in
// larger pieces than any scheme handler can (a handler's reply goes through a 64 KiB pipe, one
// round trip to the page per piece), which takes about a third off a large read. The pages may
// load file URLs at all only because their scheme allows local access; FileUrlGuard, installed on
// the profile, refuses every file URL but a page's read of a regular file in the same local-file
// scope.
#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QUrl;

namespace lq::shell {

inline constexpr std::string_view kLocalFileScheme = "asset";
inline constexpr std::string_view kLocalFileHost = "localhost";

// "file://": the prefix to which a page appends an absolute path, each of its components
// percent-encoded, to read the whole file (FileUrlGuard).
inline constexpr std::string_view kFileReadBase = "file://";

// "asset://localhost", the origin of every local file a page shows.
std::string local_file_origin();
// "asset://localhost/": the prefix to which a page appends the percent-encoded absolute path.
std::string local_file_base();
// The path a local-file URL names, lexically normalised; nothing when the URL is not a local-file
// URL or names no absolute path.
std::optional<std::string> local_file_path(const QUrl& url);

// Whether a request for this file URL may go on: a read by a page's script (XMLHttpRequest or
// fetch, in the page or its workers) of a regular file, named without a host, whose lexically
// normalised path `in_scope` allows. Navigations, frames, pictures and media never load one.
bool file_url_allowed(const QUrl& url, bool read_by_script,
                      const std::function<bool(std::string_view path)>& in_scope);

// Blocks the file URLs file_url_allowed refuses; other schemes pass untouched.
class FileUrlGuard : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  // Asks the capability table's local-file scope.
  explicit FileUrlGuard(QObject* parent = nullptr);
  FileUrlGuard(std::function<bool(std::string_view path)> in_scope, QObject* parent);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  std::function<bool(std::string_view path)> in_scope_;
};

class LocalFileSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace lq::shell

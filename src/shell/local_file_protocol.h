// The local-file protocol: a page shows any local file (video, audio, pictures) at
// local_file_base() + encodeURIComponent(absolute path). The scheme handler answers a file inside
// the local-file scope of the capability table with the open file, in the byte ranges the request
// asks for (shell/byte_ranges.h), so a video element can seek.
#pragma once

#include <QWebEngineUrlSchemeHandler>
#include <optional>
#include <string>
#include <string_view>

class QUrl;

namespace lq::shell {

inline constexpr std::string_view kLocalFileScheme = "asset";
inline constexpr std::string_view kLocalFileHost = "localhost";

// "asset://localhost", the origin of every local file a page shows.
std::string local_file_origin();
// "asset://localhost/": the prefix to which a page appends the percent-encoded absolute path.
std::string local_file_base();
// The path a local-file URL names, lexically normalised; nothing when the URL is not a local-file
// URL or names no absolute path.
std::optional<std::string> local_file_path(const QUrl& url);

class LocalFileSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace lq::shell

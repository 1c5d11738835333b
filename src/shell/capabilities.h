// The capability table of the application's windows: which shell facility operations each window
// label may call, and the scopes (paths, sidecar programs, URLs) those operations are limited to.
// Qt-free so that it can be checked without a window. Every facility call is checked here by the
// label of the window that owns the calling page; the page never names its own label.
#pragma once

#include <string>
#include <string_view>

namespace lq::shell {

class CapabilityTable {
 public:
  // The application's table, built once.
  static const CapabilityTable& app();

  // The operation is granted to the label (default set or an extra grant).
  bool granted(std::string_view label, std::string_view facility, std::string_view operation) const;
  // A file-system path, or a file shown through the local-file protocol, is inside the label's scope.
  bool path_in_scope(std::string_view label, std::string_view facility, std::string_view path) const;
  // A child-process spawn of this program name ("binaries/ffmpeg") is inside the label's scope.
  bool sidecar_in_scope(std::string_view label, std::string_view program) const;
  // An opener URL is inside the label's scope.
  bool url_in_scope(std::string_view label, std::string_view url) const;

  // The page's error for a refused call.
  static std::string refusal_text(std::string_view facility, std::string_view operation);
};

}  // namespace lq::shell

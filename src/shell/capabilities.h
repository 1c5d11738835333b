// The capability table of the application's windows: which shell facility operations each window
// label may call, and the scopes (paths, sidecar programs, URLs) those operations are limited to.
// Qt-free so that it can be checked without a window. Every facility call is checked here by the
// label of the window that owns the calling page; the page never names its own label.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lq::shell {

// The facility name under which the local-file protocol ("asset:") asks path_in_scope.
inline constexpr std::string_view kLocalFileFacility = "asset";

// Matches text against a glob: "*" matches any run of characters within one path component, "**"
// any run across components ("a/**/b" also matches "a/b", "a/**" also matches "a"), and a backslash
// makes the next character literal. With literal_separator false, "*" also crosses "/" (URLs).
bool glob_match(std::string_view pattern, std::string_view text, bool literal_separator = true);

class CapabilityTable {
 public:
  // The application's table, built once.
  static const CapabilityTable& app();

  // The operation is granted to the label (default set or an extra grant).
  bool granted(std::string_view label, std::string_view facility, std::string_view operation) const;
  // A file-system path ("fs", for a label with file-system grants), or a file shown through the
  // local-file protocol (kLocalFileFacility; that scope is the same for every window), is inside
  // the scope. Paths are compared after "." and ".." are resolved lexically.
  bool path_in_scope(std::string_view label, std::string_view facility,
                     std::string_view path) const;
  // A child-process spawn of this program name ("binaries/ffmpeg") is inside the label's scope.
  bool sidecar_in_scope(std::string_view label, std::string_view program) const;
  // An opener URL is inside the label's scope.
  bool url_in_scope(std::string_view label, std::string_view url) const;

  // The page's error for a refused call.
  static std::string refusal_text(std::string_view facility, std::string_view operation);

 private:
  struct Scope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    bool literal_separator = true;
    bool allows(std::string_view text) const;
  };
  using Operations = std::set<std::string, std::less<>>;
  using FacilityGrants = std::map<std::string, Operations, std::less<>>;

  CapabilityTable();
  bool grants_any(std::string_view label, std::string_view facility) const;

  std::map<std::string, FacilityGrants, std::less<>> labels_;
  Scope fs_scope_;
  Scope spawn_scope_;
  Scope opener_scope_;
  Scope local_file_scope_;
};

}  // namespace lq::shell

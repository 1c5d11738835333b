// The path helpers the pages call ("path:join", "path:basename", ...): plain POSIX path text
// operations, with no file-system access. Qt-free so they can be checked without a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lq::shell::paths {

// The last component, trailing separators ignored ("/a/b/" -> "b", "/" -> ""); `suffix` is removed
// from its end when it matches and is not the whole name.
std::string basename(std::string_view path, std::string_view suffix = {});
// Everything before the last component ("/a/b" -> "/a", "b" -> ".", "/a" -> "/").
std::string dirname(std::string_view path);
// The extension without its dot ("clip.final.mp4" -> "mp4"); empty when there is none, also for
// names that only begin with a dot (".bashrc").
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);
// "." and ".." resolved lexically, repeated and trailing separators dropped; ".." never climbs
// above the root of an absolute path; the empty path is ".".
std::string normalize(std::string_view path);
// The non-empty parts joined with "/", then normalised.
std::string join(const std::vector<std::string>& parts);
// The parts taken right to left until one is absolute, on top of `cwd` when none is; normalised.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);

}  // namespace lq::shell::paths

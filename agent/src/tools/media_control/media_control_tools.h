// Three tools that act on media of the project open in the editor and make files for the user:
// "normalize_clip_audio", "export_frame" and "export_transcript"; and the output-path rules that
// every file written for the user follows: an absolute path with the right extension in an
// existing local folder, written create-new unless the caller asked to overwrite.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// Measures the clip "clipId" and sets its gain to the "target" of "mode" (loudness or peak).
Result<Json> normalize_clip_audio(const Json& arguments);
// Writes the composed preview frame to "path" as "format" (png or jpg).
Result<Json> export_frame(const Json& arguments);
// Writes the project's transcript to "path" as "format" (json, text or proofread-text).
Result<Json> export_transcript(const Json& arguments);

// Why an output path was refused; each tool words the problems in its own texts.
enum class OutputPathProblem {
  none,
  not_absolute,     // not a string, or not an absolute path
  invalid,          // empty, a control character, a ".." component, or no file name
  wrong_extension,  // not one of the allowed extensions (compared in lower case)
  no_folder,        // the folder is missing, cannot be resolved, or is not a directory
  folder_not_unicode,
  network,  // a network share (UNC or "//server/share" form)
  device,   // a device namespace path
};

struct OutputPathCheck {
  OutputPathProblem problem = OutputPathProblem::none;
  // The canonical folder joined with the file name as the caller wrote it, when accepted.
  std::string resolved;
  // The errno of a folder that could not be resolved.
  int folder_error = 0;
};

// Checks an output path argument: a string; not empty and without control characters (U+0000 to
// U+001F, U+007F to U+009F); absolute ("/..." here, or a Windows drive, UNC, "\\?\" or "\\.\"
// form, which name no local folder on this system); no ".." component; an allowed extension; an
// existing folder, resolved with its links followed; a file name.
OutputPathCheck check_output_path(const Json& path, std::span<const std::string_view> extensions);

// check_output_path with the sentences of the media tools ("path must be an absolute file path.",
// "Use a .png file.", "The destination folder does not exist.", ...).
Result<std::string> resolve_output_path(const Json& path,
                                        std::span<const std::string_view> extensions);

// The folder text for joining: the drive path of an extended "\\?\X:" form; refused for other
// extended forms (network shares) and device forms; any other text unchanged.
Result<std::string> plain_folder_path(std::string_view folder);

enum class OutputWrite { written, exists, link, directory, create_failed, write_failed };

inline constexpr std::string_view kOutputIsLink =
    "A link has that name, and files for the user are never written through links. Choose another "
    "path.";
inline constexpr std::string_view kOutputIsFolder =
    "A folder has that name, so no file can be written there. Choose another path.";
struct OutputWriteResult {
  OutputWrite outcome = OutputWrite::written;
  int error = 0;  // errno of a failed create or write
};

// Writes all bytes to a temporary file beside the target and renames it into place, so the target
// is the old file or the new one, never a part. A link at the target (also one pointing nowhere)
// and a folder are refused; with `overwrite` an existing file is replaced, without it the rename
// happens only while nothing has the name, so an existing file is never touched.
OutputWriteResult write_output_file(const std::string& path, std::string_view bytes,
                                    bool overwrite);

}  // namespace lq::agent

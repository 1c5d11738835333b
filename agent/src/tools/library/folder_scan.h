// The first look at a footage folder: its videos in capture order with their shapes, the speech
// check of every video, and the brief (what the footage is, which clips to transcribe) recorded
// beside the footage unless the user gave one, with the next step for the assistant.
#pragma once

#include "common/json_text.h"
#include "result.h"

namespace lq::agent {

// {"folder"}: the scan result as JSON text, followed by the analysis guide unless the footage is
// talking; "Missing folder", or the listing's or the stores' sentence.
Result<Json> scan_folder(const Json& arguments);

}  // namespace lq::agent

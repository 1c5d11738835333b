// A file transcribed span by span as one stream. The application sends a long file in spans of
// about half a minute that overlap by a second on each side; decoding each span afresh starts
// the recogniser mid-word, with its noise floor and voice detector learned anew, and ends it
// inside the next sentence, so the words near every join are heard worse than in one pass over
// the file. Here a span that begins within what was already decoded of the same file continues
// that decoding: the overlap is answered from the words already heard and the rest is decoded in
// the same blocks and utterances as one pass would, read on past the span's end until the voiced
// stretch there ends, so every span's words are the words of one pass over the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "recogniser.h"

namespace lq::worker {

class SpanStream {
 public:
  // The words heard from `start` to `end` seconds of the prepared WAV file at `path`, timed from
  // `start` and cut to the span, or a sentence when the file cannot be read. A word that crosses
  // an edge of the span is in it, cut at the edge.
  std::variant<std::vector<RecognisedWord>, std::string> transcribe(
      Recogniser& recogniser, const std::filesystem::path& path, double start, double end);

 private:
  struct Stream {
    std::string file;                   // the path and the file's size and time of change
    std::uint64_t origin = 0;           // the sample the recogniser's stream began at
    std::uint64_t decoded = 0;          // the samples decoded so far, from the origin
    std::uint64_t kept_from = 0;        // words ending after this sample are all kept
    bool at_end = false;                // the file's end was decoded
    std::vector<RecognisedWord> words;  // in seconds from the file's start
  };
  std::optional<Stream> stream_;
};

}  // namespace lq::worker

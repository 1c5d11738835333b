// The encoder's output observer: one thread per encoder reads what ffmpeg reports, keeps the take's
// frame and missed-frame counts, sends the elapsed time at most once a whole second, notes the
// moment capture started (the capture graph prints the marker 9090909 for its first picture; a
// screen grab's first picture was taken at the start time ffmpeg gives for its input),
// keeps the tail of the log, records how the encoder ended, and hands the last log lines to the
// take's end report when nobody had asked the encoder to stop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "recording/encoder_process.h"
#include "recording/running_take.h"

namespace lq::recording {

// Answers true for the first report and then once at least a whole second has passed since the
// last report it let through.
class ProgressGate {
 public:
  bool ask(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_;
};

// The record's shared cells the observer writes.
struct ObserverCells {
  std::shared_ptr<Guarded<ExitState>> exit_state;
  std::shared_ptr<Guarded<OutputTail>> output_tail;
  std::shared_ptr<Guarded<std::optional<Clock::time_point>>> first_input_at;
  std::shared_ptr<Guarded<EncoderStats>> stats;

  static ObserverCells of(const EncoderRecord& record);
};

// The reading of the encoder's two output streams, chunk by chunk.
class EncoderOutputReader {
 public:
  EncoderOutputReader(ObserverCells cells, std::function<void(double)> report_progress);

  // "-progress pipe:1" lines: "frame=" and "out_time_us=".
  void output_chunk(std::string_view chunk);
  // True once the log reported a write that failed because the disk is full.
  bool disk_full() const { return disk_full_; }
  // The log: the capture-start marker and stall reports of the capture graph ("[Eval @ ...] v",
  // or the bare number ffmpeg 5.1 prints), everything else into the tail.
  void error_chunk(std::string_view chunk, Clock::time_point arrival);

 private:
  void error_line(const std::string& line, Clock::time_point arrival);
  // False when the value is not a capture-graph value and the line belongs to the tail.
  bool graph_value(std::string_view value, Clock::time_point arrival);
  // The screen grab's "start:" line: when its first picture was taken.
  void grab_start_line(std::string_view line);

  ObserverCells cells_;
  bool awaiting_grab_start_ = false;
  bool disk_full_ = false;
  std::optional<Clock::time_point> grab_start_;
  std::function<void(double)> report_progress_;
  ProgressGate gate_;
  std::string pending_output_;
  std::string pending_errors_;
};

// Thread body: reads until the encoder's output ends, records its end, and calls `end_report` with
// the last 6 log lines (or the full-disk sentence) when it is the one that sets `stop_requested`.
// An encoder whose writes fail for a full disk is ended at once: ffmpeg goes on encoding into
// writes that fail, so the take would run on recording nothing, and nobody would be told.
void observe_encoder(std::shared_ptr<EncoderProcess> process, ObserverCells cells,
                     std::shared_ptr<std::atomic<bool>> stop_requested,
                     std::function<void(double)> report_progress,
                     std::function<void(const std::string&)> end_report);

}  // namespace lq::recording

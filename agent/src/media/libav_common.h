// What this folder's implementations of libav.h share: owners of FFmpeg's contexts, the
// libraries' error lines, and the input opened as the programs open it. No FFmpeg type leaves
// those files.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdarg>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace lq::agent::libav {

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct GraphFreer {
  void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct InOutFreer {
  void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutFreer>;

inline FramePtr new_frame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw std::bad_alloc();
  return frame;
}

inline PacketPtr new_packet() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  return packet;
}

std::string error_string(int code);

// The runner's sentence for a run that overran its limit.
std::string overran(std::string_view tool, std::chrono::seconds limit);

// The error lines the libraries log on this thread while one of these lives, formatted as the
// programs print them at "-v error" ("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x...] moov atom not found").
class ErrorLines {
 public:
  ErrorLines() : outer_(current_) { current_ = this; }
  ~ErrorLines() { current_ = outer_; }
  ErrorLines(const ErrorLines&) = delete;
  ErrorLines& operator=(const ErrorLines&) = delete;

  const std::string& text() const { return text_; }

  static void log(void* context, int level, const char* format, va_list args);

 private:
  static thread_local ErrorLines* current_;
  ErrorLines* outer_;
  std::string text_;
  int print_prefix_ = 1;
};

// The libraries never write to this process's standard error, which carries only our own
// diagnostics: what they log reaches a caller only through ErrorLines.
void quiet_libraries();

// The program runner's refusal of what is not a regular file (a FIFO would hold the call).
std::optional<std::string> refused_input(const std::string& path);

// The input as ffmpeg opens it.
Result<InputPtr> open_input(const std::string& path, const std::string& url);

}  // namespace lq::agent::libav

#include "recording/encoder_observer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recording/camera_layout.h"
#include "recording/running_take.h"
#include "temp_dir.h"

namespace lq::recording {
namespace {

struct Observed {
  EncoderRecord record;
  std::vector<double> progress;
  EncoderOutputReader reader{ObserverCells::of(record),
                             [this](double elapsed) { progress.push_back(elapsed); }};

  EncoderStats stats() { return record.stats->value; }
  OutputTail tail() { return record.output_tail->value; }
};

TEST(EncoderObserver, ProgressLinesSetFramesAndElapsedTime) {
  Observed o;
  o.reader.output_chunk("frame=00042\nout_time_us=-5000\n");
  EXPECT_EQ(o.stats().frames, 42u);
  EXPECT_EQ(o.progress, std::vector<double>{0.0});
  // Lines that do not parse change nothing; the gate holds the second report back.
  o.reader.output_chunk("frame=\nframe=12a\nframe=123456789012345678901\nout_time_us=N/A\n");
  o.reader.output_chunk("out_time_us=2500000\n");
  EXPECT_EQ(o.stats().frames, 42u);
  EXPECT_EQ(o.progress.size(), 1u);
  // A chunk that ends inside a line keeps it until the next one completes it.
  o.reader.output_chunk("fra");
  EXPECT_EQ(o.stats().frames, 42u);
  o.reader.output_chunk("me=150\n");
  EXPECT_EQ(o.stats().frames, 150u);
  EXPECT_TRUE(o.tail().empty());  // progress never reaches the log tail
}

// ffmpeg's start time of the screen grab, `ago` seconds before now, as it prints it.
std::string grab_lines(const std::string& format, double ago) {
  const double wall =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
      ago;
  char start[64];
  std::snprintf(start, sizeof start, "%.6f", wall);
  return "Input #2, " + format + ", from ':99+0,0':\n  Duration: N/A, start: " + start +
         ", bitrate: 73728 kb/s\n";
}

// The marker reaches the observer after the encoder's start-up; the screen grab's first picture was
// taken when ffmpeg says its input starts, and the take's sound starts there.
TEST(EncoderObserver, TheCaptureStartIsWhenTheScreenGrabTookItsFirstPicture) {
  const struct {
    const char* name;
    std::string lines;
    double expected_lead;  // seconds the capture start lies before the marker's arrival
  } cases[] = {
      {"an x11grab input 250 ms before the marker", grab_lines("x11grab", 0.25), 0.25},
      {"another input's start", grab_lines("f32le", 0.25), 0.0},
      {"a start in the future (a clock that jumped)", grab_lines("x11grab", -5.0), 0.0},
      {"a start a minute old", grab_lines("x11grab", 60.0), 0.0},
      {"no start line", "Input #2, x11grab, from ':99+0,0':\n  Stream #2:0: Video: rawvideo\n",
       0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Observed o;
    o.reader.error_chunk(c.lines, Clock::now());
    const auto arrival = Clock::now();
    o.reader.error_chunk("9090909.000000\n", arrival);
    ASSERT_TRUE(o.record.first_input_at->value);
    EXPECT_NEAR(std::chrono::duration<double>(arrival - *o.record.first_input_at->value).count(),
                c.expected_lead, 0.02);
  }
}

TEST(EncoderObserver, CaptureGraphValuesInBothForms) {
  Observed o;
  const auto first = Clock::now();
  const auto later = first + std::chrono::seconds(3);
  o.reader.error_chunk("[Eval @ 000001d2c6a4] 9090909.000000\n", first);
  o.reader.error_chunk("9090909.000000\n", later);
  EXPECT_EQ(o.record.first_input_at->value, first);  // set once, never moved

  const struct {
    const char* line;
    std::uint64_t missed;  // added by the line
    bool in_tail;
  } cases[] = {
      {"[Eval @ 000001d2c6a4] -12003.000000", 3, false},
      {"-12003.000000", 3, false},
      {"[Eval @ 0x55d0] -2999999", 999, false},
      {"[Eval @ 000001d2c6a4] 0.000000", 0, true},
      {"17.000000", 0, true},
      {"[libx264 @ 0x55d0] using cpu capabilities: MMX2 SSE2Fast", 0, true},
      {"   ", 0, false},
  };
  std::uint64_t missed = 0;
  std::size_t tail = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    o.reader.error_chunk(std::string(c.line) + "\n", later);
    missed += c.missed;
    tail += c.in_tail ? 1 : 0;
    EXPECT_EQ(o.stats().missed_frames, missed);
    EXPECT_EQ(o.tail().size(), tail);
  }
}

TEST(OutputTail, KeepsTheNewestLinesAndTheirEnds) {
  OutputTail tail;
  for (int i = 0; i < 41; ++i) push_output_tail_line(tail, "line " + std::to_string(i));
  ASSERT_EQ(tail.size(), 40u);
  EXPECT_EQ(tail.front(), "line 1");
  EXPECT_EQ(last_tail_lines(tail, 2), "line 39\nline 40");

  // 100,000 bytes of two-byte characters: the cut lands on a character boundary.
  std::string long_line;
  for (int i = 0; i < 50000; ++i) long_line += "\xc3\xa9";
  push_output_tail_line(tail, long_line);
  EXPECT_EQ(tail.back().size(), 65536u);
  push_output_tail_line(tail, "x" + long_line);
  EXPECT_EQ(tail.back().size(), 65536u);
  EXPECT_NE(static_cast<unsigned char>(tail.back().front()) & 0xC0, 0x80);
}

TEST(CameraLayout, RecordBesideTheCameraFile) {
  CardLayoutSlot published;
  EXPECT_FALSE(snapshot_camera_layout("/t/Take Camera.mp4", published));  // never shown
  published.layout = CardLayout{.display_x = -1920,
                                .display_width = 1920,
                                .display_height = 1080,
                                .card_x = -1800,
                                .card_y = 780,
                                .card_width = 480,
                                .card_height = 270,
                                .corner_radius = 12,
                                .shape = OverlayShape::kCircle,
                                .mirror = true};
  EXPECT_FALSE(snapshot_camera_layout(std::nullopt, published));
  const auto layout = snapshot_camera_layout("D:\\Takes\\Take 3 Camera.mp4", published);
  ASSERT_TRUE(layout);
  EXPECT_EQ(camera_layout_path(layout->camera_file_path), "D:\\Takes\\Take 3 Camera.layout.json");
  EXPECT_EQ(camera_layout_text(*layout),
            "{\n  \"version\": 1,\n  \"display\": {\n    \"width\": 1920,\n    \"height\": 1080\n"
            "  },\n  \"card\": {\n    \"x\": 0.0625,\n    \"y\": 0.722222,\n    \"width\": 0.25,\n"
            "    \"height\": 0.25\n  },\n  \"shape\": \"circle\",\n  \"cornerRadius\": 12.0,\n"
            "  \"mirror\": true\n}");
  EXPECT_EQ(camera_layout_path("/t/.hidden"), "/t/.hidden.layout.json");

  // Written whole: the record is in place under its name, and no ".part" is left beside it.
  test::TempDir dir;
  CameraLayout written = *layout;
  written.camera_file_path = dir / "Take Camera.mp4";
  ASSERT_EQ(write_camera_layout_file(written), std::nullopt);
  std::ifstream record(dir / "Take Camera.layout.json");
  const std::string text((std::istreambuf_iterator<char>(record)), {});
  EXPECT_EQ(text, camera_layout_text(written));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  written.camera_file_path = dir / "missing/Take Camera.mp4";
  EXPECT_NE(write_camera_layout_file(written), std::nullopt);
  EXPECT_EQ(camera_layout_path("/t/take"), "/t/take.layout.json");
}

}  // namespace
}  // namespace lq::recording

// Where captured sound lands in the encoder's stream: held until the capture start, aligned to it,
// gaps filled with silence, overlaps dropped, drift corrected a frame at a time.
#include "recording/audio_timeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lq::recording {
namespace {

using namespace std::chrono_literals;

// A packet of `frames` frames whose samples all hold `value`.
std::string packet(std::int64_t frames, float value = 0.5f) {
  std::string bytes(static_cast<std::size_t>(frames) * kAudioFrameBytes, '\0');
  for (std::size_t i = 0; i < bytes.size(); i += sizeof(float)) {
    std::memcpy(bytes.data() + i, &value, sizeof value);
  }
  return bytes;
}

// The stream as runs of (sample value, frame count).
std::vector<std::pair<float, std::int64_t>> runs(const std::string& stream) {
  std::vector<std::pair<float, std::int64_t>> list;
  for (std::size_t i = 0; i < stream.size(); i += kAudioFrameBytes) {
    float value = 0;
    std::memcpy(&value, stream.data() + i, sizeof value);
    if (list.empty() || list.back().first != value) {
      list.emplace_back(value, 1);
    } else {
      list.back().second += 1;
    }
  }
  return list;
}

struct Fixture {
  AudioClock::time_point t0 = AudioClock::time_point(1000s);
  std::string stream;
  std::vector<std::size_t> writes;
  AudioTimeline timeline{t0, [this](std::string_view bytes) -> Result<void> {
                           stream.append(bytes);
                           writes.push_back(bytes.size());
                           return {};
                         }};
};

TEST(AudioTimeline, AMicrophoneThatStartsLateIsPrecededBySilence) {
  Fixture f;
  // The capture start is at t0; the microphone's first sound was heard 300 ms after it.
  ASSERT_TRUE(f.timeline.place(packet(480), f.t0 + 300ms, true));
  ASSERT_TRUE(f.timeline.place(packet(480), f.t0 + 310ms, true));
  ASSERT_TRUE(f.timeline.start_at(f.t0));
  EXPECT_EQ(runs(f.stream),
            (std::vector<std::pair<float, std::int64_t>>{{0.0f, 14'400}, {0.5f, 960}}));
  EXPECT_EQ(f.timeline.written_frames(), 15'360);
}

TEST(AudioTimeline, ThePrimerStandsForTheFirstMomentsAfterTheStart) {
  Fixture f;
  ASSERT_TRUE(f.timeline.prime(1024));
  // Sound from 100 ms before the start to 100 ms after it: the part the primer covers is dropped.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(f.timeline.place(packet(480, i < 10 ? 0.25f : 0.5f), f.t0 + i * 10ms, true));
  }
  ASSERT_TRUE(f.timeline.start_at(f.t0 + 100ms));
  EXPECT_EQ(runs(f.stream),
            (std::vector<std::pair<float, std::int64_t>>{{0.0f, 1024}, {0.5f, 4800 - 1024}}));

  // A microphone 300 ms late still begins 300 ms into the stream.
  Fixture late;
  ASSERT_TRUE(late.timeline.prime(1024));
  ASSERT_TRUE(late.timeline.place(packet(480), late.t0 + 300ms, true));
  ASSERT_TRUE(late.timeline.start_at(late.t0));
  EXPECT_EQ(runs(late.stream),
            (std::vector<std::pair<float, std::int64_t>>{{0.0f, 14'400}, {0.5f, 480}}));
}

TEST(AudioTimeline, SoundHeardBeforeTheCaptureStartIsDropped) {
  Fixture f;
  // Two seconds of sound before the encoder's first picture, then 100 ms after it.
  for (int i = 0; i < 210; ++i) {
    ASSERT_TRUE(f.timeline.place(packet(480, i < 200 ? 0.25f : 0.5f), f.t0 + i * 10ms, true));
  }
  ASSERT_TRUE(f.timeline.start_at(f.t0 + 2s));
  EXPECT_EQ(runs(f.stream), (std::vector<std::pair<float, std::int64_t>>{{0.5f, 4800}}));
}

TEST(AudioTimeline, PacketsAfterTheStartAreWrittenWhereTheirMomentSays) {
  struct Case {
    const char* name;
    std::chrono::microseconds second_at;  // the second packet's moment, after a first at 0
    bool exact;
    std::vector<std::pair<float, std::int64_t>> expected;
  };
  const std::vector<Case> cases = {
      {"on time", 10ms, true, {{0.5f, 960}}},
      // 20 ms late is within the band: no silence, the drift average takes it.
      {"20 ms late", 30ms, true, {{0.5f, 960}}},
      {"31 ms late", 41ms, true, {{0.5f, 480}, {0.0f, 1488}, {0.5f, 480}}},
      // 31 ms early overlaps what was written: the whole short packet goes.
      {"31 ms early", -21ms, true, {{0.5f, 480}}},
      // A guessed moment never makes sound run ahead and be dropped.
      {"estimated early", -21ms, false, {{0.5f, 960}}},
  };
  for (const auto& c : cases) {
    Fixture f;
    ASSERT_TRUE(f.timeline.start_at(f.t0));
    ASSERT_TRUE(f.timeline.place(packet(480), f.t0, true));
    ASSERT_TRUE(f.timeline.place(packet(480), f.t0 + c.second_at, c.exact));
    EXPECT_EQ(runs(f.stream), c.expected) << c.name;
  }
}

TEST(AudioTimeline, SteadyLagIsCorrectedOneFrameAtATime) {
  Fixture f;
  ASSERT_TRUE(f.timeline.start_at(f.t0));
  // Every packet is heard 25 ms after where the stream stands: inside the gap band, so the drift
  // average climbs above the dead band and frames are doubled until it is back inside.
  std::int64_t heard = 0;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(f.timeline.place(
        packet(480), f.t0 + std::chrono::microseconds((heard + 1200) * 1'000'000 / kAudioRate),
        true));
    heard += 480;
  }
  const std::int64_t doubled = f.timeline.written_frames() - heard;
  EXPECT_GT(doubled, 0);
  // At most one frame per 2,000 frames of packets.
  EXPECT_LE(doubled, heard / 2000 + 1);
}

TEST(AudioTimeline, AOneFramePacketIsNeverSplit) {
  Fixture f;
  ASSERT_TRUE(f.timeline.start_at(f.t0));
  // The same steady 25 ms lag, in packets of one frame: none is ever doubled.
  for (std::int64_t i = 0; i < 5000; ++i) {
    ASSERT_TRUE(f.timeline.place(
        packet(1), f.t0 + std::chrono::microseconds((i + 1200) * 1'000'000 / kAudioRate), true));
  }
  EXPECT_EQ(f.timeline.written_frames(), 5000);
}

TEST(AudioTimeline, SilenceIsWrittenInPiecesOfAtMostOneHundredMilliseconds) {
  std::vector<std::size_t> pieces;
  const AudioSink sink = [&](std::string_view bytes) -> Result<void> {
    pieces.push_back(bytes.size());
    return {};
  };
  ASSERT_TRUE(write_silence_frames(sink, 10'000));
  EXPECT_EQ(pieces, (std::vector<std::size_t>{38'400, 38'400, 3'200}));
  pieces.clear();
  ASSERT_TRUE(write_silence_frames(sink, 0));
  EXPECT_TRUE(pieces.empty());
}

TEST(AudioTimeline, AFailedDeviceKeepsTheStreamAliveWithSilence) {
  Fixture f;
  ASSERT_TRUE(f.timeline.start_at(f.t0));
  ASSERT_TRUE(f.timeline.keep_alive(f.t0 + 20ms));
  EXPECT_EQ(f.timeline.written_frames(), 960);
  // A long pause catches up one piece at a time.
  ASSERT_TRUE(f.timeline.keep_alive(f.t0 + 1s));
  EXPECT_EQ(f.timeline.written_frames(), 960 + 4800);
}

// A stalled source is topped up to 40 ms behind real time, so that the packet it delivers when it
// wakes still lands at its own moment, after silence of the stall's length.
TEST(AudioTimeline, AStalledSourceIsToppedUpToFortyMillisecondsBehindRealTime) {
  Fixture f;
  ASSERT_TRUE(f.timeline.start_at(f.t0));
  ASSERT_TRUE(f.timeline.place(packet(4800), f.t0, true));
  // Nothing for a second: the top-up stops 1,920 frames short of it, and again adds nothing.
  ASSERT_TRUE(f.timeline.top_up_stalled(f.t0 + 1s));
  EXPECT_EQ(f.timeline.written_frames(), 48'000 - 1'920);
  ASSERT_TRUE(f.timeline.top_up_stalled(f.t0 + 1s));
  EXPECT_EQ(f.timeline.written_frames(), 48'000 - 1'920);
  // The source wakes with the sound heard at 1 s: it lands at 1 s, after silence to there.
  ASSERT_TRUE(f.timeline.place(packet(480, 0.25f), f.t0 + 1s, true));
  EXPECT_EQ(runs(f.stream), (std::vector<std::pair<float, std::int64_t>>{
                                {0.5f, 4800}, {0.0f, 48'000 - 4800}, {0.25f, 480}}));
  // A stream already past the mark is left alone.
  ASSERT_TRUE(f.timeline.top_up_stalled(f.t0 + 500ms));
  EXPECT_EQ(f.timeline.written_frames(), 48'480);
}

}  // namespace
}  // namespace lq::recording

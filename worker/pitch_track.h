// A YIN pitch tracker for the speech check: for chosen 10 ms frames of 16 kHz mono sound, how
// periodic the sound is there and at what fundamental frequency. The sound is halved to 8 kHz
// first: a voice's pitch lies far below 4 kHz, and the search costs a quarter as much.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace lq::worker {

struct PitchSettings {
  double min_hz = 60;
  double max_hz = 400;
  // YIN's dip threshold: the first period whose normalised difference falls below it is taken.
  double dip_threshold = 0.25;
};

struct PitchFrame {
  // YIN's normalised difference at the chosen period: 0 for a perfectly repeating sound, near 1
  // for noise.
  double aperiodicity = 1;
  double f0_hz = 0;
};

inline constexpr std::size_t kPitchFrameSamples = 160;  // 10 ms at 16 kHz

// One entry per whole frame of `samples`; frames whose `wanted` entry is false (or lies past its
// end) are left aperiodic without being searched.
std::vector<PitchFrame> track_pitch(std::span<const float> samples, const std::vector<bool>& wanted,
                                    const PitchSettings& settings);

}  // namespace lq::worker

#include "pitch_track.h"

#include <algorithm>
#include <cmath>

namespace lq::worker {

namespace {

constexpr double kHalfRate = 8000;
// The integration window of the difference function: 20 ms at 8 kHz, long enough for two periods
// of the lowest pitch searched.
constexpr std::size_t kWindow = 160;

float finite(float sample) {
  return std::isfinite(sample) ? sample : 0.0f;
}

// A half-band smoothing (1/4, 1/2, 1/4) before dropping every other sample, so the tones above
// 4 kHz do not fold down into the pitch range.
std::vector<float> halve_rate(std::span<const float> samples) {
  std::vector<float> half(samples.size() / 2);
  for (std::size_t i = 0; i < half.size(); ++i) {
    const std::size_t j = 2 * i;
    const float before = j > 0 ? finite(samples[j - 1]) : 0.0f;
    const float after = j + 1 < samples.size() ? finite(samples[j + 1]) : 0.0f;
    half[i] = 0.5f * finite(samples[j]) + 0.25f * (before + after);
  }
  return half;
}

PitchFrame yin(std::span<const float> sound, std::size_t min_lag, std::size_t max_lag,
               double dip_threshold) {
  // The cumulative mean normalised difference d'(lag) for lags 1 .. max_lag + 1.
  std::vector<double> normalised(max_lag + 2, 1.0);
  double running = 0;
  for (std::size_t lag = 1; lag <= max_lag + 1; ++lag) {
    double difference = 0;
    for (std::size_t i = 0; i < kWindow; ++i) {
      const double d = static_cast<double>(sound[i]) - sound[i + lag];
      difference += d * d;
    }
    running += difference;
    normalised[lag] = running > 0 ? difference * static_cast<double>(lag) / running : 1.0;
  }
  // The first dip under the threshold, else the deepest one: YIN's guard against octave errors.
  std::size_t chosen = 0;
  for (std::size_t lag = min_lag; lag <= max_lag && chosen == 0; ++lag) {
    if (normalised[lag] < dip_threshold && normalised[lag] <= normalised[lag - 1] &&
        normalised[lag] <= normalised[lag + 1]) {
      chosen = lag;
    }
  }
  if (chosen == 0) {
    chosen = min_lag;
    for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
      if (normalised[lag] < normalised[chosen]) chosen = lag;
    }
  }
  // A parabola through the dip and its neighbours places the period between samples.
  double period = static_cast<double>(chosen);
  const double a = normalised[chosen - 1];
  const double b = normalised[chosen];
  const double c = normalised[chosen + 1];
  const double curve = a - 2 * b + c;
  if (curve > 0) period += 0.5 * (a - c) / curve;
  return {b, kHalfRate / period};
}

}  // namespace

std::vector<PitchFrame> track_pitch(std::span<const float> samples, const std::vector<bool>& wanted,
                                    const PitchSettings& settings) {
  std::vector<PitchFrame> frames(samples.size() / kPitchFrameSamples);
  const auto min_lag =
      static_cast<std::size_t>(std::max(2.0, std::floor(kHalfRate / settings.max_hz)));
  const auto max_lag = static_cast<std::size_t>(
      std::max(static_cast<double>(min_lag), std::ceil(kHalfRate / settings.min_hz)));
  const std::vector<float> half = halve_rate(samples);
  const std::size_t needed = kWindow + max_lag + 2;
  for (std::size_t f = 0; f < frames.size() && f < wanted.size(); ++f) {
    const std::size_t start = f * kPitchFrameSamples / 2;
    if (!wanted[f] || start + needed > half.size()) continue;
    frames[f] =
        yin(std::span(half).subspan(start, needed), min_lag, max_lag, settings.dip_threshold);
  }
  return frames;
}

}  // namespace lq::worker
